/*
 * Lays out a group as a header over a painted box. The constructor does all the work and leaves
 * m_content as the box's own layout, so a widget a page adds through content() ends up inside the
 * border. Pages use box() as the parent for the labels and controls they create.
 */
#include "Views/Settings/SettingsGroup.h"

#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The group's box, painted with the scheme's colours as it is drawn.
class GroupBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen 1 wide is centred on its path, so the frame moves in by half a pixel to keep the
        // whole stroke inside the widget. A box of 100 by 40 gets a frame from 0.5, 0.5 to 99.5,
        // 39.5.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::colorFor(this, ThemeColor::separator), 1));
        painter.setBrush(Theme::colorFor(this, ThemeColor::windowBackground));
        painter.drawRoundedRect(frame, 8, 8);
    }
};

} // namespace

SettingsGroup::SettingsGroup(const QString &title, const QString &description, QWidget *parent)
    : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    auto *titleLabel = new ThemedLabel(title, ThemeColor::label, this);
    titleLabel->setObjectName(QStringLiteral("settings-group-title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(Theme::font(TextStyle::headline));
    Accessibility::setHeading(titleLabel, title);
    header->addWidget(titleLabel);
    // Without a description no label is made, so no empty line or spacing is left under the title.
    if (!description.isEmpty()) {
        auto *descriptionLabel = new ThemedLabel(description, ThemeColor::secondaryLabel, this);
        descriptionLabel->setTextFormat(Qt::PlainText);
        descriptionLabel->setFont(Theme::font(TextStyle::caption));
        descriptionLabel->setWordWrap(true);
        header->addWidget(descriptionLabel);
    }
    stack->addLayout(header);

    m_box = new GroupBox(this);
    m_box->setObjectName(QStringLiteral("settings-group-box"));
    Accessibility::setRole(m_box, QAccessible::Grouping);
    Accessibility::setLabel(m_box, title);
    m_content = new QVBoxLayout(m_box);
    m_content->setContentsMargins(14, 14, 14, 14);
    m_content->setSpacing(12);
    stack->addWidget(m_box);
}
