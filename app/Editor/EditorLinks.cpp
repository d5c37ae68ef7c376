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
    if (index < 0 || index >= m_storage->length())
        return std::nullopt;
    return Codec::linkText(m_storage->attributes(index).value(TextKeys::link));
}

void EditorTextView::presentLinkEditor()
{
    TextRange range = selectedRange();
    if (range.length == 0)
        range = m_layout->wordRange(range.location);
    const qsizetype end = std::min(range.end(), std::max<qsizetype>(m_storage->length() - 1, 0));
    if (end <= range.location) {
        QApplication::beep();
        return;
    }
    range.length = end - range.location;
    setSelectedRange(range);
    m_formatBar.hide();
    closeLinkEditor();

    const std::optional<QString> current = link(range.location);
    QPointer<EditorTextView> self(this);
    const quint64 generation = m_linkGeneration;
    const auto open = [self, generation] { return self && self->m_linkGeneration == generation; };
    auto* editor = new LinkEditor(
        current.value_or(QString()), current.has_value(),
        [self, open, range](const QString& text) {
            if (open())
                self->finishLink(text, range);
        },
        [self, open, range] {
            if (!open())
                return;
            self->leaveLinkEditor();
            self->setLink(std::nullopt, range);
        },
        [self, open] {
            if (!open())
                return;
            self->leaveLinkEditor();
        },
        viewport());
    editor->setLayoutDirection(Format::isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    // Taken before placing: the format bar stays away while the text scrolls.
    m_linkHost = editor;
    const QSize size = editor->sizeHint();
    const LinkRules::FieldFrame frame = placeLinkField(range, size);
    editor->setGeometry(QRect(frame.at.toPoint(), size));
    editor->show();
    editor->field()->editor()->setFocus();
}

LinkRules::FieldFrame EditorTextView::placeLinkField(TextRange range, QSizeF size)
{
    QScrollBar* bar = verticalScrollBar();
    const auto frame = [&] {
        // The lines above the range stand where they will be drawn.
        m_layout->ensureLayout(range);
        updateScrollRange();
        layOutView();
        const QList<QRectF> lines = m_layout->rects(range);
        LinkRules::FieldPlacement in;
        in.firstLine = lines.isEmpty() ? QRectF(0, 0, 1, 1) : lines.first().translated(containerOrigin());
        in.lastLine = lines.isEmpty() ? QRectF(0, 0, 1, 1) : lines.last().translated(containerOrigin());
        in.size = size;
        in.margin = LinkEditor::outerInset;
        in.visible = QRectF(viewport()->rect());
        in.viewWidth = viewport()->width();
        in.scrollRoom = bar->maximum() - bar->value();
        return LinkRules::fieldFrame(in);
    };
    LinkRules::FieldFrame placed = frame();
    if (placed.scroll > 0) {
        // Near the bottom of the view the text moves up so the whole field shows.
        bar->setValue(bar->value() + int(placed.scroll));
        placed = frame();
        // Scrolled as far as the note goes: the field stays below the line.
        placed.at.ry() += placed.scroll;
        placed.scroll = 0;
    }
    return placed;
}

void EditorTextView::closeLinkEditor()
{
    ++m_linkGeneration;
    if (!m_linkHost)
        return;
    m_linkHost->hide();
    m_linkHost->deleteLater();
    m_linkHost = nullptr;
}

// The field gives the keyboard back to what had it (the text, or the format
// panel's link button); the text takes it only when nothing else would.
void EditorTextView::leaveLinkEditor()
{
    closeLinkEditor();
    if (!window()->focusWidget())
        setFocus();
}

void EditorTextView::finishLink(const QString& text, TextRange range)
{
    leaveLinkEditor();
    // The range was taken when the field opened; the text may have changed since.
    const qsizetype limit = std::max<qsizetype>(m_storage->length() - 1, 0);
    range.location = std::min(range.location, limit);
    range.length = std::min(range.end(), limit) - range.location;
    const QString address = LinkRules::completed(text);
    setLink(address.isEmpty() ? std::nullopt : std::optional(address), range);
    setSelectedRange({range.end(), 0});
}

} // namespace velto
