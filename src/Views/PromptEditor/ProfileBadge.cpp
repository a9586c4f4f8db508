/*
 * Draws a small capsule whose text is fixed at construction and whose colours are looked up at
 * each paint, so they follow the theme. The two factory functions are the only way in from
 * outside, and the kind they pass decides both text and colours.
 */
#include "Views/PromptEditor/ProfileBadge.h"

#include "Views/PromptEditor/PromptProfileSelection.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Theme.h"

#include <QPainter>

ProfileBadge::ProfileBadge(Kind kind, AIBackend backend, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_backend(backend),
      m_text(kind == Kind::defaultProfile ? tr("DEFAULT")
                                          : PromptProfileSelection::backendKindBadgeText(backend))
{
    QFont font = Theme::font(TextStyle::caption);
    font.setWeight(QFont::Bold);
    // Set on the widget so that sizeHint() measures with the font the painter starts out with.
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Accessibility::setLabel(this, m_text);
}

ProfileBadge *ProfileBadge::defaultBadge(QWidget *parent)
{
    // The backend here only fills the parameter; the text and colours of this kind do not depend
    // on it.
    return new ProfileBadge(Kind::defaultProfile, AIBackend::claudeCLI, parent);
}

ProfileBadge *ProfileBadge::backendKindBadge(AIBackend backend, QWidget *parent)
{
    return new ProfileBadge(Kind::backend, backend, parent);
}

QColor ProfileBadge::textColor() const
{
    if (m_kind == Kind::defaultProfile)
        return Qt::white;
    // The tint is the same one fillColor() uses, so a change of colour has to be made in both.
    return ReadableColors::textFor(
        this, DashboardPalette::colorFor(this, isCLI(m_backend) ? NamedColor::indigo : NamedColor::teal));
}

QColor ProfileBadge::fillColor() const
{
    if (m_kind == Kind::defaultProfile)
        return ReadableColors::accentFillFor(this);
    // The faint fill keeps the raw tint; only the text is moved to stay readable on it.
    return DashboardPalette::withOpacity(
        DashboardPalette::colorFor(this, isCLI(m_backend) ? NamedColor::indigo : NamedColor::teal), 0.13);
}

QSize ProfileBadge::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Leaves 8 on the left and right and 3 above and below: a text of 40 by 14 gives a badge of 56
    // by 20.
    return {metrics.horizontalAdvance(m_text) + 16, metrics.height() + 6};
}

void ProfileBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    const QRectF capsule = QRectF(rect());
    // A radius of half the height turns the short sides into half circles, 10 for a height of 20.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
