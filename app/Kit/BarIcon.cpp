/*
 * Draws a toolbar icon on top of IconButton. The button and the paint closure it gives its base
 * share one Look record: setSymbol() writes the glyph there and asks for a repaint, and the
 * closure reads the glyph, the enabled state and the theme colours anew at each paint.
 */
#include "app/Kit/BarIcon.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/Paint.h"
#include "app/Kit/TipController.h"
#include "app/Model/Format.h"
#include "core/Theme.h"

#include <QPainter>

namespace velto {

namespace {

IconChip barChip()
{
    IconChip chip;
    chip.diameter = 32;
    chip.resting = Tint();
    chip.fill = Tint(&Theme::fill);
    return chip;
}

} // namespace

BarIcon::BarIcon(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent)
    : BarIcon(std::make_shared<Look>(Look {symbol, nullptr}), help, std::move(action), parent)
{
}

// The base is initialised before the members, so the closure takes its own copy of the shared
// pointer before m_look takes over the argument.
BarIcon::BarIcon(
    std::shared_ptr<Look> look, const QString& help, std::function<void()> action, QWidget* parent)
    : IconButton(
        barChip(), std::move(action),
        [look](QPainter& painter, const QRectF& box, bool hovered) {
            // A null owner, as before the constructor body sets it, paints like a disabled button.
            const bool enabled = look->owner && look->owner->isEnabled();
            const QColor colour = !enabled ? Paint::faded(Theme::inkTertiary(), 0.6)
                : hovered                  ? Theme::ink()
                                           : Theme::inkSecondary();
            DuoIcon::paint(painter, box.center(), 14, look->symbol, colour, Theme::isDark(), QFont::Medium);
        },
        parent)
    , m_look(std::move(look))
{
    m_look->owner = this;
    // Clicked, a toolbar's icon leaves the keyboard where it was (the note's
    // text), as a tool button does; Tab still reaches it.
    setFocusPolicy(Qt::TabFocus);
    setHelp(help);
}

void BarIcon::setSymbol(const QString& symbol)
{
    if (m_look->symbol == symbol)
        return;
    m_look->symbol = symbol;
    update();
}

void BarIcon::setHelp(const QString& label, std::optional<Command> command)
{
    const QString help = command ? Format::helpText(label, *command) : label;
    Accessible::setShortcut(this, command ? Commands::keys(*command) : QKeySequence());
    // Both are compared because a label with keys and a longer plain label can give the same help
    // text but different accessible names.
    if (m_help == help && accessibleName() == label)
        return;
    m_help = help;
    tipText(this, help);
    setAccessibleName(label);
}

} // namespace velto
