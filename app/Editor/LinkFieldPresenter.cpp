#include "app/Editor/LinkFieldPresenter.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/LinkEditor.h"
#include "app/Kit/Panels.h"
#include "app/Kit/VeltoTextField.h"
#include "app/Model/Format.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

namespace velto {

LinkFieldPresenter::LinkFieldPresenter(EditorTextView& view, EditingEngine& engine)
    : m_view(view)
    , m_engine(engine)
{
}

LinkFieldPresenter::~LinkFieldPresenter()
{
    ++m_generation;
    delete m_field.data();
}

LinkEditor* LinkFieldPresenter::editor() const
{
    return m_field;
}

void LinkFieldPresenter::scrolled(int dx, int dy)
{
    if (m_field)
        m_field->move(m_field->pos() + QPoint(dx, dy));
}

void LinkFieldPresenter::present()
{
    TextRange range = m_engine.selectedRange();
    if (range.length == 0)
        range = m_view.layoutManager().wordRange(range.location);
    const qsizetype end = std::min(range.end(), std::max<qsizetype>(m_engine.textStorage().length() - 1, 0));
    if (end <= range.location) {
        QApplication::beep();
        return;
    }
    range.length = end - range.location;
    m_engine.setSelectedRange(range);
    m_view.formatBar().hide();
    close();

    const std::optional<QString> current = m_engine.link(range.location);
    // The view goes with this, which ends the field first.
    QPointer<EditorTextView> self(&m_view);
    const quint64 generation = m_generation;
    const auto open = [this, self, generation] { return self && m_generation == generation; };
    auto* editor = new LinkEditor(
        current.value_or(QString()), current.has_value(),
        [this, open, range](const QString& text) {
            if (open())
                finish(text, range);
        },
        [this, open, range] {
            if (!open())
                return;
            leave();
            m_engine.setLink(std::nullopt, range);
        },
        [this, open] {
            if (open())
                leave();
        },
        m_view.viewport());
    editor->setLayoutDirection(Format::isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    // Taken before placing: the format bar stays away while the text scrolls.
    m_field = editor;
    const QSize size = editor->sizeHint();
    const LinkRules::FieldFrame frame = place(range, size);
    editor->setGeometry(QRect(frame.at.toPoint(), size));
    editor->show();
    editor->field()->editor()->setFocus();
}

LinkRules::FieldFrame LinkFieldPresenter::place(TextRange range, QSizeF size)
{
    QScrollBar* bar = m_view.verticalScrollBar();
    const auto frame = [&] {
        // The lines above the range stand where they will be drawn.
        m_view.layoutManager().ensureLayout(range);
        m_view.updateScrollRange();
        m_view.layOutView();
        const QList<QRectF> lines = m_view.layoutManager().rects(range);
        LinkRules::FieldPlacement in;
        in.firstLine
            = lines.isEmpty() ? QRectF(0, 0, 1, 1) : lines.first().translated(m_view.containerOrigin());
        in.lastLine
            = lines.isEmpty() ? QRectF(0, 0, 1, 1) : lines.last().translated(m_view.containerOrigin());
        in.size = size;
        in.margin = LinkEditor::outerInset;
        in.visible = QRectF(m_view.viewport()->rect());
        in.viewWidth = m_view.viewport()->width();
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

void LinkFieldPresenter::close()
{
    ++m_generation;
    if (!m_field)
        return;
    m_field->hide();
    m_field->deleteLater();
    m_field = nullptr;
}

// The field gives the keyboard back to what had it (the text, or the format
// panel's link button); the text takes it only when nothing else would.
void LinkFieldPresenter::leave()
{
    close();
    if (!m_view.window()->focusWidget())
        m_view.setFocus();
}

void LinkFieldPresenter::finish(const QString& text, TextRange range)
{
    leave();
    // The range was taken when the field opened; the text may have changed since.
    const qsizetype limit = std::max<qsizetype>(m_engine.textStorage().length() - 1, 0);
    range.location = std::min(range.location, limit);
    range.length = std::min(range.end(), limit) - range.location;
    const QString address = LinkRules::completed(text);
    m_engine.setLink(address.isEmpty() ? std::nullopt : std::optional(address), range);
    m_engine.setSelectedRange({range.end(), 0});
}

} // namespace velto
