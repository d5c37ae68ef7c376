#pragma once

#include "app/Kit/Toggle.h"
#include "app/Model/Preferences.h"

#include <QCoreApplication>
#include <QString>
#include <QVBoxLayout>

namespace velto {

// The texts of the settings window, in the interface language.
struct SettingsText {
    Q_DECLARE_TR_FUNCTIONS(Settings)
};

} // namespace velto

namespace velto::SettingsParts {

// The column a section's cards stand in, 18 apart.
inline QVBoxLayout* column(QWidget* section)
{
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    return stack;
}

// A switch that writes a setting and follows it, also when it is changed
// elsewhere or a write is refused.
inline VeltoToggle* toggle(const QString& title, Preferences& prefs, bool (Preferences::*get)() const,
    void (Preferences::*set)(bool), void (Preferences::*changed)())
{
    auto* widget = new VeltoToggle(title, std::nullopt, (prefs.*get)());
    widget->onToggle = [&prefs, set](bool on) { (prefs.*set)(on); };
    QObject::connect(&prefs, changed, widget, [widget, &prefs, get] { widget->setChecked((prefs.*get)()); });
    return widget;
}

} // namespace velto::SettingsParts
