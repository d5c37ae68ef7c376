#include "app/Editor/EditorTextView.h"
#include "app/Editor/LinkEditor.h"
#include "app/Editor/LinkRules.h"
#include "app/Views/Kit/Format.h"
#include "app/Views/Kit/Panels.h"
#include "app/Views/Kit/VeltoTextField.h"

#include "platform/TextKeys.h"

#include <QApplication>
#include <QLineEdit>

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
    hideFloatingBar();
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
            self->closeLinkEditor();
            self->setFocus();
            self->setLink(std::nullopt, range);
        },
        [self, open] {
            if (!open())
                return;
            self->closeLinkEditor();
            self->setFocus();
        },
        viewport());
    editor->setLayoutDirection(Format::isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    const QSize size = editor->sizeHint();
    const QList<QRectF> lines = m_layout->rects(range);
    const QRectF anchor = lines.isEmpty() ? QRectF(0, 0, 1, 1) : lines.last().translated(containerOrigin());
    const QPointF at = LinkRules::placement(anchor, size, QRectF(viewport()->rect()), viewport()->width());
    editor->setGeometry(QRect(at.toPoint(), size));
    m_linkHost = editor;
    editor->show();
    editor->field()->editor()->setFocus();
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

void EditorTextView::finishLink(const QString& text, TextRange range)
{
    closeLinkEditor();
    setFocus();
    // The range was taken when the field opened; the text may have changed since.
    const qsizetype limit = std::max<qsizetype>(m_storage->length() - 1, 0);
    range.location = std::min(range.location, limit);
    range.length = std::min(range.end(), limit) - range.location;
    const QString address = LinkRules::completed(text);
    setLink(address.isEmpty() ? std::nullopt : std::optional(address), range);
    setSelectedRange({range.end(), 0});
}

} // namespace velto
