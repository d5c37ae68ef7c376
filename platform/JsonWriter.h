#pragma once

#include <QByteArray>
#include <QString>

namespace velto {

// Compact JSON written straight to UTF-8. Callers own the structure; the
// writer only places commas and escapes. Forward slashes are escaped by
// default because stored and sent documents have always been written so.
class JsonWriter {
public:
    explicit JsonWriter(bool escapeSlashes = true)
        : m_escapeSlashes(escapeSlashes)
    {
    }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    void key(QStringView name);
    void key(QLatin1StringView name);

    void value(QStringView text);
    // The string value holding the Base64 of bytes, written straight from
    // them: the same text as value() of that Base64, which needs no escape
    // but the slash's.
    void base64(QByteArrayView bytes);
    void value(bool flag);
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    // A NaN or infinity has no JSON form: it writes null and marks the writer failed.
    void value(double number);
    void null();
    // A value already written as JSON, taken as it is.
    void raw(QByteArrayView json);

    // A JSON string literal in UTF-16, escaped as JSON.stringify does (slashes
    // only when asked); unpaired surrogates stay as they are.
    static QString quoted(QStringView text, bool escapeSlashes = false);

    bool failed() const { return m_failed; }
    const QByteArray& bytes() const { return m_out; }
    QByteArray take() { return std::move(m_out); }

private:
    void open(char c);
    void close(char c);
    void separate();
    void appendString(QStringView text);

    QByteArray m_out;
    bool m_escapeSlashes;
    bool m_needComma = false;
    bool m_failed = false;
};

} // namespace velto
