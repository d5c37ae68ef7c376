#include "app/Shell/EditCommands.h"

#include "app/Editor/EditorTextView.h"
#include "app/Editor/NoteClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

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

void runOn(Command command, QLineEdit& field)
{
    // A read-only field still copies and selects.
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
    case Command::pasteAndMatchStyle:
        if (editable)
            field.paste();
        break;
    case Command::selectAll:
        field.selectAll();
        break;
    default:
        break;
    }
}

// QTextEdit and QPlainTextEdit share these functions without a common base.
template <typename Text> void runOnText(Command command, Text& text, bool rich)
{
    const bool editable = !text.isReadOnly();
    switch (command) {
    case Command::undo:
        if (editable)
            text.undo();
        break;
    case Command::redo:
        if (editable)
            text.redo();
        break;
    case Command::cut:
        if (editable)
            text.cut();
        break;
    case Command::copy:
        text.copy();
        break;
    case Command::paste:
        if (editable)
            text.paste();
        break;
    case Command::pasteAndMatchStyle:
        if (!editable)
            break;
        if (rich)
            text.insertPlainText(QGuiApplication::clipboard()->text());
        else
            text.paste();
        break;
    case Command::selectAll:
        text.selectAll();
        break;
    default:
        break;
    }
}

} // namespace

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
        runOnText(command, *text, true);
        return true;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
        runOnText(command, *text, false);
        return true;
    }
    return false;
}

} // namespace velto
