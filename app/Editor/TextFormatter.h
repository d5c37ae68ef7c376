#pragma once

#include "app/Engine/FormatState.h"
#include "core/Document.h"

#include <QObject>
#include <QString>

#include <optional>

namespace velto {

class EditingEngine;
class EditorTextView;

// Inline formats on a view's text: read off the selection or the typing
// attributes at a caret, and set on the one or the other as one undoable step.
class TextFormatter final {
public:
    TextFormatter(EditorTextView& view, EditingEngine& engine);
    ~TextFormatter();
    TextFormatter(const TextFormatter&) = delete;
    TextFormatter& operator=(const TextFormatter&) = delete;

    FormatState state() const;
    void toggle(InlineStyle style);
    // Sets or, with no value, removes a run attribute on the selection, or
    // on the typing attributes at a caret.
    void apply(const QString& key, const std::optional<QString>& value, const QString& action);
    // The default face of the text's script clears the explicit one.
    void chooseTypeface(Typeface face);

private:
    EditorTextView& m_view;
    EditingEngine& m_engine;
    // The state of the last selection read: a change is told as a new
    // selection and as a new format, and a selection may be a whole long note.
    struct Read {
        const void* text = nullptr;
        quint64 revision = 0;
        TextRange selection;
        bool rtl = false;
        FormatState state;
    };
    mutable std::optional<Read> m_lastRead;
    QMetaObject::Connection m_attached;
};

} // namespace velto
