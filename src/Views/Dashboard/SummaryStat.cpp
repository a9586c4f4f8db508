/*
 * Stacks a figure over its caption and keeps both centred. The texts are held by the two labels,
 * while the colour is kept as a name in the widget, so setStat and the scheme follower can each
 * turn it into a real colour for the value.
 */
#include "Views/Dashboard/SummaryStat.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Theme.h"

#include <QVBoxLayout>

SummaryStat::SummaryStat(QWidget *parent) : QWidget(parent)
{
    m_value = new ElidedLabel(QString(), Theme::font(22, QFont::Bold), ThemeColor::label,
                              ElidedLabel::fitted(0, 1.0), this);
    m_label = new ElidedLabel(QString(), Theme::font(13, QFont::Medium), ThemeColor::secondaryLabel,
                              ElidedLabel::fitted(0, 1.0), this);
    m_value->setAlignment(Qt::AlignHCenter);
    m_label->setAlignment(Qt::AlignHCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_value);
    layout->addWidget(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // setColor is given a resolved colour, so it has to be worked out again from the stored name
    // when the scheme changes.
    SchemeFollower::follow(this, [this] { m_value->setColor(DashboardPalette::colorFor(this, m_color)); });
}

void SummaryStat::setStat(const QString &value, const QString &label, NamedColor color)
{
    m_color = color;
    m_value->setText(value);
    m_label->setText(label);
    m_value->setColor(DashboardPalette::colorFor(this, color));
    // The caption becomes the accessible name and the figure the accessible value.
    Accessibility::setLabel(this, label);
    Accessibility::setValue(this, value);
    Accessibility::setRole(this, QAccessible::StaticText);
}

QString SummaryStat::value() const
{
    return m_value->text();
}

QString SummaryStat::label() const
{
    return m_label->text();
}
