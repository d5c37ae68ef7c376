/*
 * Shows a request from a nearby device as a card that slides in from the window's top edge, and
 * passes the user's answer to the prompt's callback. One tween, m_shown, drives it: each change
 * places the surface again, and reaching 0 after leave() deletes the card. A press doesn't dismiss
 * the card; whoever handles the answer calls leave().
 */
#include "app/Views/Share/PromptCard.h"

#include "app/Kit/ElidedLabel.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Panels.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Views/Share/ShareViews.h"
#include "core/Theme.h"

#include <QHBoxLayout>

#include <cmath>

namespace velto {

// Any kind other than a knock gets the wording of an offer. An empty title picks a sentence
// without one, so no empty quotes appear.
QString PromptCard::text(const LivePrompt& prompt)
{
    // One arg() call for both, so a name like "%2" is never read as a placeholder.
    if (prompt.kind == LivePrompt::Kind::knock) {
        if (prompt.title.isEmpty())
            return ShareText::tr("%1 would like to join").arg(prompt.name);
        return ShareText::tr("%1 would like to join “%2”").arg(prompt.name, prompt.title);
    }
    if (prompt.title.isEmpty())
        return ShareText::tr("%1 wants to write a note with you").arg(prompt.name);
    return ShareText::tr("%1 wants to write %2 with you").arg(prompt.name, prompt.title);
}

PromptCard::PromptCard(LivePrompt prompt, QWidget* parent)
    : QWidget(parent)
    , m_prompt(std::move(prompt))
{
    const QString sentence = text(m_prompt);
    // The label may cut the sentence short, so the full text is also given as the accessible name.
    setAccessibleName(sentence);
    m_surface = new PanelSurface(radius, Tint(&Theme::card), this);
    auto* row = new QHBoxLayout(m_surface);
    row->setContentsMargins(14, 8, 14, 8); // inside the surface's own shadow margins
    row->setSpacing(12);
    m_sentence = new ElidedLabel(sentence, Paint::systemFont(13, QFont::Medium), Tint(&Theme::ink));
    m_sentence->setAccessibleName(sentence);
    row->addWidget(m_sentence, 1);
    using Kind = VeltoButtonStyle::Kind;
    auto* notNow = new VeltoButton(ShareText::tr("Not Now"), {Kind::quiet, 28, false});
    const bool offer = m_prompt.kind == LivePrompt::Kind::offer;
    auto* accept = new VeltoButton(offer ? ShareText::tr("Join") : ShareText::tr("Let In"), {Kind::primary, 28, false});
    notNow->setObjectName(QStringLiteral("notNow"));
    accept->setObjectName(QStringLiteral("answer"));
    row->addWidget(notNow);
    row->addWidget(accept);
    m_notNow = notNow;
    m_answer = accept;
    connect(notNow, &QAbstractButton::clicked, this, [this] { press(false); });
    connect(accept, &QAbstractButton::clicked, this, [this] { press(true); });

    m_shown.onChange = [this] {
        placeSurface();
        // The tween also stands at 0 before the card comes in, so the value alone can't tell that
        // it is done; m_leaving does.
        if (m_leaving && !m_shown.isRunning() && m_shown.value() <= 0)
            deleteLater();
    };
    resize(sizeHint());
    placeSurface();
}

QSize PromptCard::sizeHint() const
{
    const QSize surface = m_surface->sizeHint();
    // The surface's top shadow may reach past the card's edge, so its margin is taken off: a
    // surface 60 high with a top shadow of 10 gives 6 + 60 - 10 = 56.
    return {surface.width(), topGap + surface.height() - Panels::shadowMargins().top()};
}

QSize PromptCard::minimumSizeHint() const
{
    const QSize surface = m_surface->minimumSizeHint();
    // Only the width may shrink; the height stays that of the size hint.
    return {surface.width(), sizeHint().height()};
}

QRect PromptCard::surfaceRect() const
{
    return m_surface->geometry().marginsRemoved(Panels::shadowMargins());
}

void PromptCard::placeSurface()
{
    const QMargins shadow = Panels::shadowMargins();
    const int height = m_surface->sizeHint().height();
    const int inner = height - shadow.top() - shadow.bottom();
    // Fully above the window's top edge at 0.
    const qreal slide = (1 - m_shown.value()) * (topGap + inner);
    // For an inner height of 40 the slide is 46 at 0, putting the visible panel from -40 to 0, and
    // nothing at 1, putting its top at 6.
    m_surface->setGeometry(0, topGap - shadow.top() - int(std::round(slide)), width(), height);
    Panels::fadeWhileMoving(m_surface, m_shown);
}

void PromptCard::showEvent(QShowEvent* event)
{
    // A card on its way out isn't brought back by being shown again.
    if (!m_leaving)
        m_shown.animateTo(1, Motion::unlessReduced(this, comeIn));
    placeSurface();
    QWidget::showEvent(event);
}

void PromptCard::resizeEvent(QResizeEvent* event)
{
    placeSurface();
    QWidget::resizeEvent(event);
}

void PromptCard::leave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    m_notNow->setEnabled(false);
    m_answer->setEnabled(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto curve = Motion::unlessReduced(this, goOut);
    // With no curve or nothing on screen there is no slide to wait for, so the card is deleted
    // from here.
    if (!curve || m_shown.value() <= 0) {
        deleteLater();
        return;
    }
    m_shown.animateTo(0, curve);
}

void PromptCard::press(bool accept)
{
    if (m_leaving)
        return;
    // Answering may replace this card, which then leaves.
    const auto answer = m_prompt.answer;
    // Calls a local copy, which stays valid even if the card and its prompt go away during the
    // call. No member is touched afterwards.
    if (answer)
        answer(accept);
}

} // namespace velto
