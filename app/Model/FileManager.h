#pragma once

#include <QString>

namespace velto::FileManager {

// Shows the file or folder selected in the desktop's file manager when it
// answers over D-Bus, else opens the folder that holds it.
void showItem(const QString& path);
// Opens the folder in the file manager.
void openFolder(const QString& path);

} // namespace velto::FileManager
