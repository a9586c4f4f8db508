/*
 * Lays out a profile as a logo beside two lines of eliding text, with badges at the end of the
 * first line. The constructor builds the fixed widgets once; setProfile then only swaps texts and
 * logo and rebuilds the badges. The text getters read back from the labels and badges, so they
 * report what was last set there.
 */
#include "Views/PromptEditor/ProfileSummaryView.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/PromptEditor/ProfileBadge.h"
#include "Views/PromptEditor/PromptProfileSelection.h"
#include "Views/PromptEditor/ProviderLogoTile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ProfileSummaryView::ProfileSummaryView(QWidget *parent)
    : QWidget(parent), m_logo(new ProviderLogoTile(this)),
      m_title(new ElidedLabel(QString(), Theme::font(TextStyle::subheadline, 12), ThemeColor::label)),
      m_subtitle(new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel)),
      m_titleRow(new QHBoxLayout)
{
    // Changing a copy of the font keeps the theme's family and size and alters the weight alone.
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_logo, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    m_titleRow->setSpacing(8);
    // The title takes the spare width; badges join this row later with stretch 0, so they sit
    // after it at their own size.
    m_titleRow->addWidget(m_title, 1);
    column->addLayout(m_titleRow);
    column->addWidget(m_subtitle);
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ProfileSummaryView::setProfile(const std::optional<AIProfile> &profile,
                                    const std::optional<QString> &title,
                                    const std::optional<QString> &subtitle)
{
    Shown shown{profile, title, subtitle};
    // m_shown is empty until the first call, so that call gets through even without a profile.
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    m_logo->setProfile(profile);
    // Deleting a badge also takes it out of the title row. The list must be emptied with it, or
    // badgeTexts would read deleted widgets.
    qDeleteAll(m_badges);
    m_badges.clear();
    if (profile) {
        // Only nullopt falls back to the profile's name; an override holding an empty string is
        // shown as it is.
        m_title->setText(title.value_or(profile->displayName()));
        m_subtitle->setText(subtitle.value_or(PromptProfileSelection::profileSubtitle(*profile)));
        if (profile->isDefault)
            m_badges.append(ProfileBadge::defaultBadge(this));
        m_badges.append(ProfileBadge::backendKindBadge(profile->backend, this));
        for (QWidget *badge : std::as_const(m_badges))
            m_titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    } else {
        m_title->setText(title.value_or(tr("Choose at runtime")));
        m_subtitle->setText(subtitle.value_or(tr("Prompt will ask which AI profile to use.")));
    }
}

QString ProfileSummaryView::title() const
{
    return m_title->text();
}

QString ProfileSummaryView::subtitle() const
{
    return m_subtitle->text();
}

QStringList ProfileSummaryView::badgeTexts() const
{
    QStringList texts;
    for (QWidget *badge : m_badges)
        texts.append(static_cast<ProfileBadge *>(badge)->text());
    return texts;
}
