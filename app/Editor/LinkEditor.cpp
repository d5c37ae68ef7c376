#include "app/Editor/LinkEditor.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/Panels.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoTextField.h"
#include "core/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace velto {

namespace {

// The link symbol, drawn at the size of 12 point text.
class LinkSymbol final : public QWidget {
public:
    explicit LinkSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        DuoIcon::paint(painter, QRectF(rect()).center(), 12, u"link", Theme::colors().inkTertiary, Theme::isDark(),
                       QFont::DemiBold);
    }
};

} // namespace

LinkEditor::LinkEditor(const QString& text, bool canRemove, std::function<void(const QString&)> commit,
                       std::function<void()> remove, std::function<void()> cancel, QWidget* parent)
    : QWidget(parent), m_commit(std::move(commit)), m_cancel(std::move(cancel))
{
    auto* row = new QHBoxLayout(this);
    const int inset = outerInset + innerInset;
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(8);
    row->addWidget(new LinkSymbol(this), 0, Qt::AlignVCenter);
    m_field = new VeltoField(tr("Paste or type a link"), false, this);
    m_field->setFixedWidth(240);
    m_field->setText(text);
    // Return is taken here, not by the field's own submit: a key the field
    // passes on would reach the text under it once the field is closed.
    m_field->editor()->installEventFilter(this);
    row->addWidget(m_field, 0, Qt::AlignVCenter);
    if (canRemove) {
        m_remove = new VeltoButton(tr("Remove"), {VeltoButtonStyle::Kind::quiet, 30, false}, this);
        connect(m_remove, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
        row->addWidget(m_remove, 0, Qt::AlignVCenter);
    }
    m_done = new VeltoButton(tr("Done"), {VeltoButtonStyle::Kind::primary, 30, false}, this);
    connect(m_done, &QAbstractButton::clicked, this, [this] { m_commit(this->text()); });
    row->addWidget(m_done, 0, Qt::AlignVCenter);
    setFocusProxy(m_field->editor());
    Accessible::setModal(this);
    // It stands over the text, whose I-beam it would take on; its field keeps its own.
    setCursor(Qt::ArrowCursor);
    // Now: once shown, its field has the keyboard.
    m_focusReturn.take(this);
}

QString LinkEditor::text() const
{
    return m_field->text();
}

bool LinkEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field->editor() && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Escape:
            m_cancel();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_commit(text());
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LinkEditor::keyPressEvent(QKeyEvent* event)
{
    // What its controls leave stops here: under it lies the note's text,
    // where a key would replace the words the link is for.
    event->accept();
    if (event->key() == Qt::Key_Escape)
        m_cancel();
}

void LinkEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_appear.onChange = [this] { Panels::fadeWhileMoving(this, m_appear); };
    m_appear.animateTo(1, Motion::unlessReduced(this, Motion::Curve::easeInOut(0.16)));
}

void LinkEditor::hideEvent(QHideEvent* event)
{
    // Whoever closes it, the keyboard goes back to what had it, not on to the next control of the window.
    m_focusReturn.giveBack(this);
    QWidget::hideEvent(event);
}

void LinkEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = QRectF(rect()).adjusted(outerInset, outerInset, -outerInset, -outerInset);
    Panels::paintSurface(painter, surface, radius, Theme::colors().card);
}

} // namespace velto
