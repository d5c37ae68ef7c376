#pragma once

#include "app/Kit/FocusReturn.h"
#include "app/Kit/Motion.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace velto {

class IconButton;

// A card with a file's symbol, name, kind and size over the whole window, on
// the image viewer's backdrop and with its close button: how an attachment is
// looked at without handing it to another program. The card grows out of the
// file's card in the note, and goes back into it when it closes. A click on
// the backdrop or the button, Escape or Space closes it.
class FilePreview final : public QWidget {
public:
    static constexpr int cardWidth = 320;
    static constexpr int cardHeight = 220;

    // `from` is the file's card in the host's coordinates; without it the
    // preview fades in where it rests.
    FilePreview(const QString& path, std::optional<QRectF> from, QWidget* host);

    const QString& path() const { return m_path; }
    QString name() const { return m_name; }
    // The file's kind in words, from its content type.
    QString kind() const { return m_kind; }
    QString size() const { return m_size; }
    IconButton* closeButton() const { return m_closeButton; }

    // The card at rest, in the middle of the window.
    QRectF restingCard() const;
    // The card as it is drawn now, on its way out of the file's card or back.
    QRectF cardRect() const;
    // The rectangle `progress` of the way from `from` to `to`.
    static QRectF between(const QRectF& from, const QRectF& to, double progress);

    // Goes back into the file's card, then deletes itself.
    void leave();
    bool isLeaving() const { return m_leaving; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void paintContents(QPainter& painter, const QRectF& card, qreal radius);

    QString m_path;
    QString m_name;
    QString m_kind;
    QString m_size;
    std::optional<QRectF> m_from;
    IconButton* m_closeButton;
    Tween m_appear {this, 0};
    bool m_leaving = false;
    FocusReturn m_focusReturn;
};

} // namespace velto
