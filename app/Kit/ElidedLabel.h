#pragma once

#include "app/Kit/Paint.h"

#include <QFont>
#include <QString>
#include <QWidget>

namespace velto {

// One line of plain text in a theme colour that loses its end, middle or
// start to an ellipsis when it does not fit. Outside text stays plain: no
// markup is read.
class ElidedLabel final : public QWidget {
public:
    ElidedLabel(QString text, QFont font, Tint color, Qt::TextElideMode mode = Qt::ElideRight,
        QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setColor(Tint color);
    void setAlignment(Qt::Alignment alignment);
    // What is drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Tint m_color;
    Qt::TextElideMode m_mode;
    Qt::Alignment m_alignment = Qt::AlignLeading | Qt::AlignVCenter;
};

} // namespace velto
