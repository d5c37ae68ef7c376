/*
 * Paints a warning symbol with a short label, visible while the open note is among those that
 * could not be saved. follow() ties it to a model; a change of the open note or of the unsaved IDs
 * then runs refresh(), which lets shows() decide. sizeHint() and paintEvent() rely on the same
 * font, icon box and gap, so they must change together.
 */
#include "app/Views/Window/NotSavedMark.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/Icons.h"
#include "app/Kit/Paint.h"
#include "app/Model/Application.h"
#include "app/Model/WindowModel.h"
#include "core/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velto {

namespace {

constexpr qreal fontSize = 11.5;
constexpr qreal gap = 4;

QFont markFont()
{
    return Paint::systemFont(fontSize, QFont::Medium);
}

} // namespace

NotSavedMark::NotSavedMark(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text());
    Accessible::setRole(this, QAccessible::StaticText);
}

void NotSavedMark::follow(WindowModel& model)
{
    m_model = &model;
    connect(&model, &WindowModel::openIDChanged, this, &NotSavedMark::refresh);
    connect(&model.app().saveFailures(), &SaveFailures::unsavedIDsChanged, this, &NotSavedMark::refresh);
    // The signals tell only of later changes, so the present state is read once here.
    refresh();
}

bool NotSavedMark::shows(const WindowModel& model)
{
    const std::optional<QString> id = model.openID();
    return id && model.app().saveFailures().unsavedIDs().contains(*id);
}

QString NotSavedMark::text()
{
    return tr("Not saved");
}

QSize NotSavedMark::sizeHint() const
{
    const QFontMetricsF metrics(markFont());
    const qreal icon = Icons::boxFor(fontSize);
    // toSize() rounds to the nearest whole number, so a width of 60.4 would lose its fraction; the
    // extra pixel makes it 61.
    return QSizeF(icon + gap + metrics.horizontalAdvance(text()), std::max(icon, metrics.height())).toSize()
        + QSize(1, 1);
}

// Does nothing before follow() or after the model is gone.
void NotSavedMark::refresh()
{
    // A mark without a footer to sit in is never a window of its own.
    if (m_model && parentWidget())
        setVisible(shows(*m_model));
}

void NotSavedMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Theme::inkSecondary();
    const qreal icon = Icons::boxFor(fontSize);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box(rtl ? width() - icon : 0, (height() - icon) / 2, icon, icon);
    Icons::paint(painter, box, u"exclamationmark.triangle", color, QFont::Medium);
    painter.setFont(markFont());
    painter.setPen(color);
    // The label takes what the icon and gap leave: at width 80 with a 14 wide icon, 0 to 62 from
    // right to left, else 18 to 80.
    const QRectF label = rtl ? QRectF(0, 0, width() - icon - gap, height())
                             : QRectF(icon + gap, 0, width() - icon - gap, height());
    painter.drawText(label, Qt::AlignVCenter | Paint::leadingEdge(rtl), text());
}

} // namespace velto
