#pragma once

#include "Models/AIProfile.h"

#include <QWidget>

#include <optional>

class ElidedLabel;
class ProviderLogoTile;
class QHBoxLayout;

// A profile as the picker's button and rows show it: the provider mark, then the name with its
// badges over the backend and model; without a profile, the runtime choice's two lines (or the
// given overrides).
class ProfileSummaryView : public QWidget {
    Q_OBJECT

public:
    explicit ProfileSummaryView(QWidget *parent = nullptr);

    void setProfile(const std::optional<AIProfile> &profile,
                    const std::optional<QString> &title = std::nullopt,
                    const std::optional<QString> &subtitle = std::nullopt);

    ProviderLogoTile *logo() const { return m_logo; }
    QString title() const;
    QString subtitle() const;
    // "DEFAULT", then "CLI" or "API"; none without a profile.
    QStringList badgeTexts() const;

private:
    ProviderLogoTile *m_logo;
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    QHBoxLayout *m_titleRow;
    QList<QWidget *> m_badges;
    // What setProfile was last given: a prompt's save brings the same back, and the row stays as drawn.
    struct Shown {
        std::optional<AIProfile> profile;
        std::optional<QString> title;
        std::optional<QString> subtitle;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> m_shown;
};
