#pragma once

// Readable failure messages for Qt values; force-included into every test.
#include <QByteArray>
#include <QDebug>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

namespace velto {

// Our value types print as their QDebug form (found by argument-dependent
// lookup, so lists of them print too).
template <typename T>
    requires requires(QDebug debug, const T& value) { debug << value; }
void PrintTo(const T& value, std::ostream* os)
{
    QString text;
    QDebug(&text).nospace().noquote() << value;
    *os << text.toStdString();
}

} // namespace velto
