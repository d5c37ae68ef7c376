#pragma once

#include "app/Kit/FocusReturn.h"
#include "app/Kit/Motion.h"

#include <QWidget>

#include <functional>

namespace velto {

class VeltoButton;
class VeltoField;

// The small floating field for a link's address. It knows nothing of the
// text: the host gives the address and the actions and closes it. It keeps
// its keys: Tab and Shift+Tab go round its own controls, Escape cancels from
// any of them, and no key reaches the text under it.
class LinkEditor final : public QWidget {
    Q_OBJECT

public:
    LinkEditor(const QString& text, bool canRemove, std::function<void(const QString&)> commit,
               std::function<void()> remove, std::function<void()> cancel, QWidget* parent = nullptr);

    QString text() const;
    VeltoField* field() const { return m_field; }
    // None without a link to remove.
    VeltoButton* removeButton() const { return m_remove; }
    VeltoButton* doneButton() const { return m_done; }

    static constexpr int outerInset = 18;
    static constexpr int innerInset = 10;
    static constexpr qreal radius = 12;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void(const QString&)> m_commit;
    std::function<void()> m_cancel;
    VeltoField* m_field;
    VeltoButton* m_remove = nullptr;
    VeltoButton* m_done;
    Tween m_appear {this, 0};
    FocusReturn m_focusReturn;
};

} // namespace velto
