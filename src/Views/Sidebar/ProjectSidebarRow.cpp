#include "Views/Sidebar/ProjectSidebarRow.h"

#include "Utilities/ShownText.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ProjectAvatarView.h"
#include "Views/Controls/SidebarSymbolButton.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>

ProjectSidebarRow::ProjectSidebarRow(const Project &project, QWidget *parent)
    : QWidget(parent), m_project(project)
{
    setObjectName(QStringLiteral("ProjectSidebarRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_avatar = new ProjectAvatarView(project, avatarSize, this);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    row->addSpacing(spacing);

    m_name = new ElidedLabel(QString(), Theme::font(TextStyle::body), ThemeColor::label,
                             ElidedLabel::rowText(), this);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A name from a package may hold line breaks and direction controls: shown, not obeyed.
    const QString name = ShownText::shortened(project.name);
    m_name->setText(name);
    // As wide as the name needs, up to the limit; the row never squeezes it further.
    const int needed = m_name->fontMetrics().horizontalAdvance(ElidedLabel::firstLine(name)) + 1;
    m_name->setFixedWidth(qMin(needed, maximumNameWidth));
    row->addWidget(m_name, 0, Qt::AlignVCenter);

    // The gap between the name and the button: at least minimumGap, the rest of the width.
    row->addSpacerItem(new QSpacerItem(minimumGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_details = new ProjectDetailsButton(project.name, this);
    connect(m_details, &QAbstractButton::clicked, this, [this] { Q_EMIT detailsRequested(m_project); });
    row->addWidget(m_details, 0, Qt::AlignVCenter);
}
