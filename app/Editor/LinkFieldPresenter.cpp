#include "app/Editor/LinkFieldPresenter.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/LinkEditor.h"
#include "app/Kit/Panels.h"
#include "app/Kit/VeltoTextField.h"
#include "app/Model/Format.h"
#include "platform/Keys.h"

#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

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
    const TextRange before = m_engine.selectedRange();
    TextRange range = before;
    if (range.length == 0) {
        // The word the caret stands in or at; with none there, such as after
        // a space or on an empty line, the address goes in as linked text.
        const TextRange word = m_view.layoutManager().wordRange(range.location);
        const QStringView text = QStringView(m_engine.textStorage().string()).mid(word.location, word.length);
        const bool isWord
            = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (isWord && word.location <= range.location && range.location <= word.end())
            range = word;
    }
    const qsizetype end = std::min(range.end(), std::max<qsizetype>(m_engine.textStorage().length() - 1, 0));
    range.length = std::max<qsizetype>(end - range.location, 0);
    m_engine.setSelectedRange(range);
    m_view.formatBar().hide();
    close();

    const std::optional<QString> current
        = range.length > 0 ? m_engine.link(range.location) : std::optional<QString>();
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
            // Told before the keys go back to the text, whose news would drop it.
            m_view.announce(EditorTextView::tr("Link removed"));
            leave();
            m_engine.setLink(std::nullopt, range);
        },
        [this, open, range, before] {
            if (!open())
                return;
            leave();
            restore(before, range);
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
    m_view.announce(opened(range));
}

QString LinkFieldPresenter::opened(TextRange range) const
{
    if (range.length == 0)
        return EditorTextView::tr("New link");
    // A long selection is named by its start, as a reader would not wait for all of it.
    constexpr qsizetype named = 40;
    const QString& string = m_engine.textStorage().string();
    QString words = string.mid(range.location, std::min(range.length, named)).simplified();
    if (range.length > named)
        words += u'…';
    return EditorTextView::tr("Link for “%1”").arg(words);
}

void LinkFieldPresenter::restore(TextRange before, TextRange range)
{
    // Cancelled, the field gives back the caret or selection Ctrl+K found,
    // moved as far as another's edit moved the range meanwhile.
    const TextRange now = m_engine.selectedRange();
    if (now.length != range.length)
        return;
    const qsizetype limit = std::max<qsizetype>(m_engine.textStorage().length() - 1, 0);
    const qsizetype location
        = std::clamp<qsizetype>(now.location + before.location - range.location, 0, limit);
    m_engine.setSelectedRange({location, std::min(before.length, limit - location)});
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
        // Without text to link the field stands under the caret.
        const QRectF caret
            = m_view.layoutManager().caretRect({range.location, Affinity::downstream}).adjusted(0, 0, 1, 0);
        in.firstLine = (lines.isEmpty() ? caret : lines.first()).translated(m_view.containerOrigin());
        in.lastLine = (lines.isEmpty() ? caret : lines.last()).translated(m_view.containerOrigin());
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
    // The range was taken when the field opened; the text may have changed since.
    const qsizetype limit = std::max<qsizetype>(m_engine.textStorage().length() - 1, 0);
    range.location = std::min(range.location, limit);
    range.length = std::min(range.end(), limit) - range.location;
    const QString address = LinkRules::completed(text);
    const std::optional<QString> was
        = range.length > 0 ? m_engine.link(range.location) : std::optional<QString>();
    // Told before the keys go back to the text, whose news would drop it.
    if (!address.isEmpty())
        m_view.announce(was ? EditorTextView::tr("Link changed") : EditorTextView::tr("Link added"));
    else if (was)
        m_view.announce(EditorTextView::tr("Link removed"));
    leave();
    if (range.length == 0) {
        insert(text.trimmed(), address, range.location);
        return;
    }
    m_engine.setLink(address.isEmpty() ? std::nullopt : std::optional(address), range);
    m_engine.setSelectedRange({range.end(), 0});
}

void LinkFieldPresenter::insert(const QString& shown, const QString& address, qsizetype at)
{
    if (address.isEmpty())
        return;
    Attributes typing = m_engine.typingAttributes();
    Attributes linked = typing;
    linked.insert(Keys::link, Codec::linkValue(address));
    const TextRange inserted {at, shown.size()};
    m_engine.replace({at, 0}, AttributedString(shown, linked), {inserted.end(), 0});
    m_engine.undoManager().setActionName(EditorTextView::tr("Link"));
    // What is typed next goes on after the link, not into it.
    typing.remove(Keys::link);
    m_engine.setTypingAttributes(typing);
    m_engine.formatDidChange();
}

} // namespace velto
