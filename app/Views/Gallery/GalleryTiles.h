#pragma once

#include "app/Kit/Motion.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QPainter;

namespace velto {

class PressableStyle;
class VeltoButton;

// A section's heading: the title verbatim, 13 semibold.
namespace SectionTitle {
QFont font();
qreal height();
// The title's baseline in a box it is drawn in.
qreal baseline(const QRectF& box);
void paint(QPainter& painter, const QRectF& box, const QString& title, bool rtl);
} // namespace SectionTitle

// The dashed tile that stands in an empty scope and makes a note.
class NewTile final : public QAbstractButton {
    Q_OBJECT

public:
    NewTile(const QString& headline, std::function<void()> action, QWidget* parent = nullptr);
    void setHeadline(const QString& headline);
    QString headline() const { return m_headline; }
    bool isHovered() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void setHover(bool hover);
    QString m_headline;
    bool m_hover = false;
    Tween m_hoverAmount {this};
    PressableStyle* m_pressable;
};

// "You're offline", in the header of the Live scope.
class OfflinePill final : public QWidget {
public:
    explicit OfflinePill(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    static QFont font();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A bare text button: 12 medium in the secondary ink, no background.
class TextButton final : public QAbstractButton {
    Q_OBJECT

public:
    TextButton(const QString& title, QWidget* parent = nullptr);
    static QFont font();
    QSize sizeHint() const override;
    // The text's baseline, from the top.
    qreal baseline() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PressableStyle* m_pressable;
};

// The round button floating in the gallery's corner that makes a note.
class NewNoteButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit NewNoteButton(std::function<void()> action, QWidget* parent = nullptr);
    static constexpr qreal diameter = 56;
    static constexpr qreal padding = 22;
    // The widget leaves room around the circle for its shadow and hover scale.
    static constexpr int room = 20;
    QSize sizeHint() const override;
    bool isHovered() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF circle() const;
    bool m_hover = false;
    Tween m_hoverAmount {this};
    PressableStyle* m_pressable;
};

// The Live scope with nothing in it: a way to join a note.
class LiveEmpty final : public QWidget {
public:
    LiveEmpty(std::function<void()> join, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    VeltoButton* joinButton() const { return m_join; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    VeltoButton* m_join;
};

// A search without results.
class SearchEmpty final : public QWidget {
public:
    explicit SearchEmpty(QWidget* parent = nullptr);
    void setSearchText(const QString& text);
    QString line() const;
    QSize sizeHint() const override;
    static constexpr qreal above = 160;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace velto
