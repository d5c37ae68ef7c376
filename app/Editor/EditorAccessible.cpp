#include "app/Editor/EditorAccessible.h"

#include "app/Editor/EditorTextView.h"
#include "app/Kit/Accessible.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>

namespace velto {

namespace {

// The note's text view: its text, caret and selection, its lines as laid
// out, and edits that go through the same gate as typing.
class TextElement final : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit TextElement(EditorTextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
    }
    EditorTextView* view() const { return static_cast<EditorTextView*>(widget()); }
    const QString& string() const { return view()->engine().textStorage().string(); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = view()->engine().isEditable();
        s.readOnly = !s.editable;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? string() : QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(Accessible::treeChildren(widget()).size()); }
    QAccessibleInterface* child(int index) const override { return Accessible::treeChild(widget(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return Accessible::treeIndex(widget(), child);
    }

    // The context menu's rows, as every view of the kit offers them.
    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << Accessible::actionNames(view()->contextMenuEntries());
    }
    void doAction(const QString& name) override
    {
        if (QAccessibleWidget::actionNames().contains(name))
            QAccessibleWidget::doAction(name);
        else
            Accessible::runAction(view()->contextMenuEntries(), name);
    }

    // MARK: Text

    QString text(int startOffset, int endOffset) const override
    {
        const TextRange range = clamped(startOffset, endOffset);
        return string().mid(range.location, range.length);
    }
    int characterCount() const override { return int(string().size()); }
    int cursorPosition() const override { return int(view()->engine().caretPosition().index); }
    void setCursorPosition(int position) override
    {
        view()->engine().setSelectedRange(clamped(position, position));
    }

    int selectionCount() const override { return view()->engine().selectedRange().length > 0 ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const TextRange range = view()->engine().selectedRange();
        const bool has = selectionIndex == 0 && range.length > 0;
        *startOffset = has ? int(range.location) : 0;
        *endOffset = has ? int(range.end()) : 0;
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            setCursorPosition(cursorPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            view()->engine().setSelectedRange(clamped(startOffset, endOffset));
    }

    // Lines are the laid-out lines of the text; the other units are Qt's,
    // over the plain text, where paragraphs end in "\n".
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, start, end);
        return lineText(offset, start, end);
    }
    QString textBeforeOffset(
        int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, type, start, end);
        int lineStart = 0;
        int lineEnd = 0;
        lineText(offset, &lineStart, &lineEnd);
        if (lineStart <= 0) {
            *start = *end = -1;
            return {};
        }
        return lineText(lineStart - 1, start, end);
    }
    QString textAfterOffset(
        int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, type, start, end);
        int lineStart = 0;
        int lineEnd = 0;
        lineText(offset, &lineStart, &lineEnd);
        if (lineEnd < 0 || lineEnd >= characterCount()) {
            *start = *end = -1;
            return {};
        }
        return lineText(lineEnd, start, end);
    }

    QRect characterRect(int offset) const override
    {
        EditorTextView* v = view();
        const std::optional<QRectF> caret = v->caretRect(offset);
        if (!caret)
            return {};
        QRectF box = *caret;
        // As wide as the step to the next character when it stands on the same line.
        if (const std::optional<QRectF> next = v->caretRect(offset + 1);
            next && offset + 1 < characterCount() && qFuzzyCompare(next->top(), caret->top()))
            box = QRectF(std::min(caret->left(), next->left()), caret->top(),
                std::max(std::abs(next->left() - caret->left()), 1.0), caret->height());
        const QRect local = box.toAlignedRect();
        return QRect(v->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        EditorTextView* v = view();
        const QPoint local = v->viewport()->mapFromGlobal(point);
        if (!v->viewport()->rect().contains(local) || string().isEmpty())
            return -1;
        const QPointF origin(
            v->textContainerInset().x(), v->textContainerInset().y() - v->verticalScrollBar()->value());
        return int(v->layoutManager().characterAt(QPointF(local) - origin).index);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        view()->scrollRangeToVisible(clamped(startIndex, endIndex));
    }
    // The run a character belongs to; its attributes are not told.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        if (string().isEmpty()) {
            *startOffset = *endOffset = 0;
            return {};
        }
        TextRange run;
        view()->engine().textStorage().attributes(
            std::clamp<qsizetype>(offset, 0, string().size() - 1), &run);
        *startOffset = int(run.location);
        *endOffset = int(run.end());
        return {};
    }

    // MARK: Editing, through the gate that refuses in a read-only note

    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        if (!view()->engine().isEditable())
            return;
        view()->engine().setSelectedRange(clamped(startOffset, endOffset));
        view()->engine().insertText(text);
    }

private:
    TextRange clamped(int from, int to) const
    {
        const qsizetype length = string().size();
        const qsizetype start = std::clamp<qsizetype>(std::min(from, to), 0, length);
        const qsizetype end = std::clamp<qsizetype>(std::max(from, to), start, length);
        return {start, end - start};
    }
    QString lineText(int offset, int* start, int* end) const
    {
        const qsizetype length = string().size();
        if (offset < 0 || offset > length || length == 0) {
            *start = *end = -1;
            return {};
        }
        const qsizetype at = std::min<qsizetype>(offset, length - 1);
        EditorTextView* v = view();
        v->layoutManager().ensureLayout({at, 0});
        TextRange line = v->engine().textStorage().paragraphRange(at);
        if (const auto fragment = v->layoutManager().lineFragment(at))
            line = fragment->characters;
        *start = int(line.location);
        *end = int(line.end());
        return string().mid(line.location, line.length);
    }
};

QAccessibleInterface* editorFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(EditorTextView::staticMetaObject.className()))
        return nullptr;
    auto* view = qobject_cast<EditorTextView*>(object);
    return view ? new TextElement(view) : nullptr;
}

} // namespace

void EditorAccessible::install()
{
    // After the kit's, so that this one is asked first.
    Accessible::install();
    static const bool installed = (QAccessible::installFactory(editorFactory), true);
    Q_UNUSED(installed);
}

void EditorAccessible::Echo::textChanged(TextRange edited, qsizetype delta)
{
    if (!Accessible::listening(&m_view)) {
        m_told = QString();
        return;
    }
    const QString& now = m_view.engine().textStorage().string();
    if (m_told.isNull()) {
        // What went is not known; what came is.
        if (edited.length > 0) {
            QAccessibleTextInsertEvent event(
                &m_view, int(edited.location), now.mid(edited.location, edited.length));
            Accessible::tell(&m_view, event);
        }
        m_told = now;
        return;
    }
    qsizetype from = std::clamp<qsizetype>(edited.location, 0, std::min(m_told.size(), now.size()));
    qsizetype oldEnd = std::clamp<qsizetype>(edited.end() - delta, from, m_told.size());
    qsizetype newEnd = std::clamp<qsizetype>(edited.end(), from, now.size());
    // Restyling widens a batch past the characters that changed; only those are told.
    while (from < oldEnd && from < newEnd && m_told[from] == now[from])
        ++from;
    while (oldEnd > from && newEnd > from && m_told[oldEnd - 1] == now[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }
    if (oldEnd > from) {
        QAccessibleTextRemoveEvent event(&m_view, int(from), m_told.mid(from, oldEnd - from));
        Accessible::tell(&m_view, event);
    }
    if (newEnd > from) {
        QAccessibleTextInsertEvent event(&m_view, int(from), now.mid(from, newEnd - from));
        Accessible::tell(&m_view, event);
    }
    m_told = now;
}

void EditorAccessible::Echo::selectionChanged()
{
    const TextRange selection = m_view.engine().selectedRange();
    const qsizetype caret = m_view.engine().caretPosition().index;
    if (Accessible::listening(&m_view)) {
        if (m_told.isNull())
            m_told = m_view.engine().textStorage().string();
        if (caret != m_caret) {
            QAccessibleTextCursorEvent event(&m_view, int(caret));
            Accessible::tell(&m_view, event);
        }
        if (selection != m_selection && (selection.length > 0 || m_selection.length > 0)) {
            QAccessibleTextSelectionEvent event(&m_view, int(selection.location), int(selection.end()));
            Accessible::tell(&m_view, event);
        }
    }
    m_caret = caret;
    m_selection = selection;
}

} // namespace velto
