#pragma once

#include "core/Document.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The HTML path of the importer: a tolerant tokenizer and tree builder that keeps
// only what the document builder reads, and the builder's helpers.
namespace velto::NoteImport {

struct HEl;

// The attributes kept; every other one is read and dropped.
struct HAttrs {
    bool hidden = false;
    bool checked = false;
    std::optional<QString> style;
    std::optional<QString> href;
    std::optional<QString> alt;
    std::optional<QString> type;
    // The numbering of an "ol" and of its items.
    std::optional<QString> start;
    std::optional<QString> value;
    bool reversed = false;
    bool operator==(const HAttrs&) const = default;
};

// An element when `el` is set, otherwise a text node.
struct HNode {
    std::unique_ptr<HEl> el;
    QString text;
};

struct HEl {
    // Lower case; the root is "#root".
    QString tag;
    // Absent when the element has none of the kept attributes.
    std::unique_ptr<HAttrs> attrs;
    std::vector<HNode> children;

    const HAttrs& a() const;
};

// Tab, LF, FF, CR and space.
bool isHtmlSpace(QChar c);
// A set from the words of a space-separated list.
QSet<QString> setOf(QStringView words);
// Dropped with their content by the builder; the parser lets them open one level
// past the depth limit so that what they hold stays inside them.
bool isSkippedElement(const QString& tag);

// Any text, however malformed, gives a tree; at most maxDepth + 1 elements that hold
// children nest below the root.
std::unique_ptr<HEl> parseHtml(QStringView text);

QString decodeEntities(QStringView text, bool inAttribute);

// Only http, https and mailto links; spaces and controls inside percent-encoded.
std::optional<QString> safeLink(const std::optional<QString>& href);
// Any destination, as a Markdown file keeps its links: without the white space
// and controls around it and the line breaks and tabs a browser drops inside it.
std::optional<QString> keptLink(QStringView href);
bool displayNone(QStringView style);
std::optional<QString> findTitle(const HEl& element);

// Raised or lowered text, once its tag is gone, must not join the word before
// it ("2<sup>64</sup>" is not 264): it reads "2^64", "H_2O" or "x^(n+1)".
// `before` is the last character ahead of it (0 for none or a space); both
// marks are empty where the text stands apart or is an ordinal ending ("1st").
struct ShiftMarks {
    QString before;
    QString after;
};
ShiftMarks shiftMarks(char32_t before, QStringView shown, bool lowered);
// Whether text that starts with `next` would run on into the term of raised
// or lowered text written with a mark alone ("x^2" then "y"): then the term
// goes in parentheses ("x^(2)y").
bool joinsRaisedTerm(QStringView next);

// The paragraphs of a parsed tree, without the inserted title. `anyLink`: links
// to any destination, for HTML written in a Markdown file, where every link
// written in Markdown is kept; otherwise only safe ones.
QList<Paragraph> buildParagraphs(const HEl& root, bool anyLink = false);

} // namespace velto::NoteImport
