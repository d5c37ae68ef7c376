/*
 * Puts a link on a range of the note's text, takes it off again, and reads back the one at an
 * index.
 */
#include "app/Editor/EditorTextView.h"
#include "app/Editor/LinkEditor.h"
#include "app/Editor/LinkRules.h"
#include "app/Kit/Panels.h"
#include "app/Kit/VeltoTextField.h"
#include "app/Model/Format.h"

#include "platform/TextKeys.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

namespace velto {

void EditorTextView::setLink(const std::optional<QString>& url, TextRange range)
{
    if (range.length < 1)
        return;
    mutateAttributes({range}, tr("Link"), [&](TextStorage& storage) {
        // An empty address counts as none: both take the attribute off.
        if (url && !url->isEmpty())
            storage.addAttribute(range, TextKeys::link, Codec::linkValue(*url));
        else
            storage.removeAttribute(range, TextKeys::link);
    });
    if (onFormatChange)
        onFormatChange();
}

std::optional<QString> EditorTextView::link(qsizetype index) const
{
    // The place after the last character has no attributes to read.
    if (index < 0 || index >= m_storage->length())
        return std::nullopt;
    return Codec::linkText(m_storage->attributes(index).value(TextKeys::link));
}

} // namespace velto
