/*
 * Turns rich documents into short text, so that tests can compare them with readable expected
 * lines. A test can build its expectation with lines() and compare it with the list from
 * describe(). The describe() overloads nest, document to paragraph to run, and the PrintTo
 * overloads reuse them, so a GoogleTest failure shows the same notation as the expectation.
 */
#pragma once

#include "core/Document.h"
#include "support/TextLiterals.h"

#include <QStringList>

#include <initializer_list>
#include <ostream>

namespace velto::test {

inline QStringList lines(std::initializer_list<const char16_t*> list)
{
    QStringList out;
    for (const char16_t* line : list)
        out.append(q(line));
    return out;
}

// One line per paragraph, "kind +indent [x]: runs", runs joined by "|"; a styled
// run is "{flags:text}" with b, i, u, s, h=colour, y=typeface and ->link. Golden outputs stay
// readable, and a failure shows the whole document.
inline QString describe(const Run& run)
{
    QString flags;
    if (run.bold)
        flags += u'b';
    if (run.italic)
        flags += u'i';
    if (run.underline)
        flags += u'u';
    if (run.strike)
        flags += u's';
    if (run.highlight())
        flags += QStringLiteral("h=") + *run.highlight();
    if (run.typeface())
        flags += QStringLiteral("y=") + *run.typeface();
    if (run.link())
        flags += QStringLiteral("->") + *run.link();
    // A run without flags is its bare text, while a bold italic "x" becomes "{bi:x}".
    return flags.isEmpty() ? run.text : u'{' + flags + u':' + run.text + u'}';
}

// Marks come in a fixed order: indent 1, checked and start 3 give "kind +1 [x] #3: ". With no runs
// the colon and trailing space remain, so expected lines need them.
inline QString describe(const Paragraph& p)
{
    QString line = BlockKinds::toString(p.kind);
    if (p.indent != 0)
        line += QStringLiteral(" +") + QString::number(p.indent);
    if (p.checked)
        line += QStringLiteral(" [x]");
    if (p.start)
        line += QStringLiteral(" #") + QString::number(*p.start);
    if (p.media)
        line += QStringLiteral(" media=") + p.media->file;
    QStringList runs;
    for (const Run& run : p.runs)
        runs.append(describe(run));
    return line + QStringLiteral(": ") + runs.join(u'|');
}

inline QStringList describe(const RichDocument& document)
{
    QStringList lines;
    for (const Paragraph& p : document.paragraphs)
        lines.append(describe(p));
    return lines;
}

} // namespace velto::test

namespace velto {

// GoogleTest finds PrintTo through the argument's namespace, so these overloads must stay in
// velto.
inline void PrintTo(const Run& run, std::ostream* os)
{
    *os << test::describe(run).toStdString();
}
inline void PrintTo(const Paragraph& p, std::ostream* os)
{
    *os << test::describe(p).toStdString();
}
inline void PrintTo(const RichDocument& d, std::ostream* os)
{
    *os << '\n' << test::describe(d).join(u'\n').toStdString();
}

} // namespace velto

// QStringList is a global type, so its overload has to be global too.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "\n  " << list.join(QStringLiteral("\n  ")).toStdString();
}
