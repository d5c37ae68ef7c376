#pragma once

#include "app/Kit/IconButton.h"
#include "app/Model/Commands.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

// A toolbar icon: 32 px, its label its accessible name; the tooltip adds the
// command's keys, which are told as its keybinding. A click does not take the
// keyboard.
class BarIcon final : public IconButton {
    Q_OBJECT

public:
    BarIcon(
        const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setHelp(const QString& label, std::optional<Command> command = std::nullopt);
    const QString& symbol() const { return m_look->symbol; }
    const QString& help() const { return m_help; }

    // What the glyph reads when it is painted.
    struct Look {
        QString symbol;
        QPointer<QWidget> owner;
    };

private:
    BarIcon(std::shared_ptr<Look> look, const QString& help, std::function<void()> action, QWidget* parent);

    std::shared_ptr<Look> m_look;
    QString m_help;
};

} // namespace velto
