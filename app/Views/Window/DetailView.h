#pragma once

#include "app/Kit/BarIcon.h"
#include "app/Kit/FocusReturn.h"
#include "app/Kit/HoverButton.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Motion.h"
#include "app/Model/WindowModel.h"
#include "app/Model/WindowTypes.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace velto {

class WindowModel;
class AvatarStack;
class DropPanel;

// "Notes" with a back chevron.
class BackButton final : public HoverButton {
    Q_OBJECT

public:
    BackButton(std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "In Recently Deleted" and its Restore button.
class TrashNotice final : public QWidget {
    Q_OBJECT

public:
    TrashNotice(std::function<void()> restore, QWidget* parent = nullptr);
    QAbstractButton* restoreButton() const { return m_restore; }

private:
    QLabel* m_label;
    QAbstractButton* m_restore;
};

// The "Live" or "View only" mark of a shared note.
class LiveMark final : public QWidget {
    Q_OBJECT

public:
    explicit LiveMark(QWidget* parent = nullptr);
    void setViewOnly(bool viewOnly);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_viewOnly = false;
};

// The whole content of a note window: the gallery, or the open note with its
// header bar, footer, live mark and side panel over it. The header bar is
// drawn in the window, as title bars differ from desktop to desktop.
class DetailView final : public QWidget {
    Q_OBJECT

public:
    struct Parts {
        // The window's gallery; none leaves the list area empty.
        QWidget* gallery = nullptr;
        // The widget of the window's note editor; none leaves the column empty.
        QWidget* editor = nullptr;
        // The content of a side panel for the open note.
        std::function<QWidget*(WindowModel&, NotePanel)> panel;
        std::function<void()> openSettings;
    };
    DetailView(WindowModel& model, Parts parts, QWidget* parent = nullptr);

    static constexpr int barHeight = 52;

    // Which parts show now, for tests.
    bool showsNote() const;
    QWidget* gallery() const { return m_gallery; }
    QWidget* editorColumn() const { return m_column; }
    QList<BarIcon*> barIcons() const;
    BackButton* backButton() const { return m_back; }
    TrashNotice* trashNotice() const { return m_trash; }
    LiveMark* liveMark() const { return m_live; }
    AvatarStack* avatars() const { return m_avatars; }
    QWidget* sidePanel() const;
    QString footerText() const;
    // The footer's "Not saved" mark is up.
    bool showsNotSaved() const;
    // The colour the band under the header is drawn in.
    QColor bandColor() const;

    // The footer's text for a modification date and the editor's word counts.
    // While the note is still arriving it says so in place of the count.
    static QString footerText(const std::optional<QDateTime>& modified, int words, int selectedWords,
        const QDateTime& now = QDateTime::currentDateTime(), bool arriving = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshPanel();
    void layoutBar();
    void confirmDelete();
    std::optional<QString> openID() const;

    WindowModel& m_model;
    Parts m_parts;
    QWidget* m_gallery;
    QWidget* m_column;
    QWidget* m_footer;
    QWidget* m_band;
    BackButton* m_back;
    TrashNotice* m_trash;
    LiveMark* m_live;
    AvatarStack* m_avatars;
    BarIcon* m_share;
    BarIcon* m_format;
    BarIcon* m_pin;
    BarIcon* m_delete;
    BarIcon* m_join;
    BarIcon* m_settings;
    QPointer<DropPanel> m_panel;
    std::optional<NotePanel> m_panelShown;
    // Where the keyboard was before a panel took it, for when the last one goes.
    FocusReturn m_panelReturn;
};

} // namespace velto
