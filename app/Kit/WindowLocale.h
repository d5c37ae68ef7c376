#pragma once

class QWidget;

namespace velto::Format {

// Lays a window's view tree out in the interface's direction and locale.
void applyLocale(QWidget* root);

} // namespace velto::Format
