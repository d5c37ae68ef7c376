#pragma once

#include "app/Kit/IconButton.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace velto {

// A toolbar icon: 32 px, its tooltip also its accessible name.
class BarIcon final : public IconButton {
    Q_OBJECT

public:
    BarIcon(
        const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setHelp(const QString& help);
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
