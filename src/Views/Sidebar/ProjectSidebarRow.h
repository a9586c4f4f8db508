#pragma once

#include "Models/Project.h"

#include <QWidget>

class ElidedLabel;
class ProjectAvatarView;
class ProjectDetailsButton;

// What a project's row shows over the sidebar list: the avatar, the name on one line (at most
// 150 px, cut with "…", never narrower than that or its own width) and the details button. Clicks
// outside the button fall through to the list, which selects the row.
class ProjectSidebarRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal avatarSize = 20;
    static constexpr int maximumNameWidth = 150;
    static constexpr int spacing = 8;
    static constexpr int minimumGap = 6;

    explicit ProjectSidebarRow(const Project &project, QWidget *parent = nullptr);

    const Project &project() const { return m_project; }
    ProjectAvatarView *avatar() const { return m_avatar; }
    ElidedLabel *nameText() const { return m_name; }
    ProjectDetailsButton *detailsButton() const { return m_details; }

Q_SIGNALS:
    // The details button was pressed.
    void detailsRequested(const Project &project);

private:
    Project m_project;
    ProjectAvatarView *m_avatar = nullptr;
    ElidedLabel *m_name = nullptr;
    ProjectDetailsButton *m_details = nullptr;
};
