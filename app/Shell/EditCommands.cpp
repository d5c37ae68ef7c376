/*
 * Carries out seven editing commands on the widget passed as the focus. run() turns away a null
 * widget or any other command, then tries the widget's type against four classes in turn. The
 * note's view goes to the first runOn(), which splits the work between the view, its clipboard and
 * its engine; Qt's three text fields share the template. Nothing is remembered between calls.
 */
#include "app/Shell/EditCommands.h"

#include "app/Editor/EditorTextView.h"
#include "app/Editor/NoteClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <type_traits>

namespace velto {

namespace {

void runOn(Command command, EditorTextView& view)
{
    switch (command) {
    case Command::undo:
        view.undo();
        break;
    case Command::redo:
        view.redo();
        break;
    case Command::cut:
        view.clipboard().cut();
        break;
    case Command::copy:
        view.clipboard().copy();
        break;
    case Command::paste:
        view.clipboard().paste();
        break;
    case Command::pasteAndMatchStyle:
        view.clipboard().pasteAsPlainText();
        break;
    case Command::selectAll:
        view.engine().selectAll();
        break;
    default:
        break;
    }
}

// A line or text field's own functions; a read-only one still copies and selects.
template <typename Field> void runOn(Command command, Field& field)
{
    const bool editable = !field.isReadOnly();
    switch (command) {
    case Command::undo:
        if (editable)
            field.undo();
        break;
    case Command::redo:
        if (editable)
            field.redo();
        break;
    case Command::cut:
        if (editable)
            field.cut();
        break;
    case Command::copy:
        field.copy();
        break;
    case Command::paste:
        if (editable)
            field.paste();
        break;
    case Command::pasteAndMatchStyle:
        // insertPlainText() would change a read-only QTextEdit as well, so this check is what
        // protects its text.
        if (!editable)
            break;
        // Only a rich text field pastes styles to leave out.
        if constexpr (std::is_same_v<Field, QTextEdit>)
            field.insertPlainText(QGuiApplication::clipboard()->text());
        else
            field.paste();
        break;
    case Command::selectAll:
        field.selectAll();
        break;
    default:
        break;
    }
}

} // namespace

// Keep this list in step with both runOn() switches: a command added only here would fall into
// their empty default, and run() would still return true.
bool EditCommands::isTextCommand(Command command)
{
    switch (command) {
    case Command::undo:
    case Command::redo:
    case Command::cut:
    case Command::copy:
    case Command::paste:
    case Command::pasteAndMatchStyle:
    case Command::selectAll:
        return true;
    default:
        return false;
    }
}

// True means a text widget was found, not that its text changed: Paste on a read-only QLineEdit
// does nothing and returns true.
bool EditCommands::run(Command command, QWidget* focus)
{
    if (!focus || !isTextCommand(command))
        return false;
    if (auto* view = qobject_cast<EditorTextView*>(focus)) {
        runOn(command, *view);
        return true;
    }
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        runOn(command, *field);
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        runOn(command, *text);
        return true;
    }
    // QPlainTextEdit does not derive from QTextEdit, so the cast above misses it.
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
        runOn(command, *text);
        return true;
    }
    return false;
}

} // namespace velto
