#include "Views/Controls/ProjectAvatarView.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/PromptAppearance.h"

#include <QPainter>

#include <cmath>

ProjectAvatarView::ProjectAvatarView(const Project &project, qreal size, QWidget *parent)
    : QWidget(parent), m_project(project), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoration: the row it sits in carries the name.
    Accessibility::setHidden(this);
}

void ProjectAvatarView::setProject(const Project &project)
{
    m_project = project;
    update();
}

QString ProjectAvatarView::shownEmoji() const
{
    return m_project.iconEmoji.isEmpty() ? QStringLiteral("\U0001F4C1") : m_project.iconEmoji;
}

QSize ProjectAvatarView::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void ProjectAvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    QColor tint = color(m_project.colorToken);
    tint.setAlphaF(0.16f);
    painter.fillPath(continuousRoundedRect(square, cornerRadius()), tint);
    painter.setFont(emojiFont(emojiPixelSize()));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(square, Qt::AlignCenter, shownEmoji());
}
