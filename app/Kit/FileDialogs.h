#pragma once

#include "app/Model/WindowHost.h"

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace velto {

// The application's file dialogs: open files, save a file, choose a folder.
// The desktop's own dialog speaks the desktop's language; where that is not
// the interface's (Arabic chosen on an English desktop), or where the desktop
// has no dialog of its own, Qt's dialog is shown instead, in the interface's
// language throughout: its labels and buttons, its columns, the kinds of file,
// and dates and sizes in the interface's digits, with no word cut short.
namespace FileDialogs {

// Deleted when closed; the caller connects to its signals and opens it.
QFileDialog* make(QWidget* parent, const QString& title, FileRequest::Kind kind);
// Whether a desktop whose languages are these, first the one it shows, has
// dialogs in the interface's language ("en", "ar").
bool desktopSpeaks(const QString& language, const QStringList& desktopLanguages);

} // namespace FileDialogs

} // namespace velto
