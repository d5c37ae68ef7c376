#pragma once

#include "app/Kit/Motion.h"

#include <QWidget>

#include <functional>

class QLineEdit;

namespace velto {

// A single-line field on the paper colour that takes keyboard focus when it
// is shown. A monospaced field types in the monospaced design; its
// placeholder keeps the interface font.
class VeltoField final : public QWidget {
    Q_OBJECT

public:
    VeltoField(const QString& placeholder, bool monospaced, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* editor() const { return m_edit; }
    bool isMonospacedNow() const;

    std::function<void(const QString&)> onTextChange;
    std::function<void()> onSubmit;

    QSize sizeHint() const override;

    static constexpr int height = 32;
    static constexpr int sidePadding = 10;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    QLineEdit* m_edit;
    bool m_monospaced;
    Tween m_focus {this, 0};
};

} // namespace velto
