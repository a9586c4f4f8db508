#pragma once

#include "Models/Project.h"

#include <QWidget>

// A project's emoji, as stored, on a rounded square tinted with its colour.
class ProjectAvatarView : public QWidget {
    Q_OBJECT

public:
    ProjectAvatarView(const Project &project, qreal size, QWidget *parent = nullptr);

    void setProject(const Project &project);
    const Project &project() const { return m_project; }

    qreal avatarSize() const { return m_size; }
    qreal cornerRadius() const { return m_size * 0.28; }
    qreal emojiPixelSize() const { return m_size * 0.5; }
    // The emoji drawn: "📁" for an empty one, otherwise the text unchanged.
    QString shownEmoji() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Project m_project;
    qreal m_size;
};
