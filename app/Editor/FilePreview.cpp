#include "app/Editor/FilePreview.h"

#include "app/Editor/ObjectCell.h"
#include "app/Views/Kit/Format.h"
#include "app/Views/Kit/Paint.h"
#include "core/Theme.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace velto {

FilePreview::FilePreview(const QString& path, QWidget* window) : QWidget(window), m_path(path)
{
    const QFileInfo info(path);
    m_name = info.fileName();
    // By content as well as name, but never by running anything.
    m_kind = QMimeDatabase().mimeTypeForFile(info).comment();
    m_size = Format::fileSize(info.size());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose);
    place();
}

void FilePreview::place()
{
    if (QWidget* window = parentWidget())
        setGeometry((window->width() - cardWidth) / 2, (window->height() - cardHeight) / 2, cardWidth, cardHeight);
}

void FilePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::colors().hairline, 1));
    painter.setBrush(Theme::card());
    painter.drawRoundedRect(card, Theme::cardRadius, Theme::cardRadius);

    const QString symbol = ObjectCell::iconName(m_name);
    ObjectCell::drawSymbol(painter, QRectF((width() - 56) / 2.0, 28, 56, 56), symbol);

    const QRectF line(20, 0, width() - 40, 0);
    painter.setPen(Theme::ink());
    painter.setFont(Paint::systemFont(15, QFont::DemiBold));
    const QFontMetricsF title(painter.font());
    painter.drawText(line.adjusted(0, 104, 0, 126), Qt::AlignCenter,
        title.elidedText(m_name, Qt::ElideMiddle, line.width()));
    painter.setPen(Theme::inkSecondary());
    painter.setFont(Paint::systemFont(13));
    const QFontMetricsF detail(painter.font());
    painter.drawText(line.adjusted(0, 134, 0, 152), Qt::AlignCenter, detail.elidedText(m_kind, Qt::ElideRight, line.width()));
    painter.drawText(line.adjusted(0, 156, 0, 174), Qt::AlignCenter, m_size);
}

void FilePreview::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FilePreview::mousePressEvent(QMouseEvent*)
{
    close();
}

} // namespace velto
