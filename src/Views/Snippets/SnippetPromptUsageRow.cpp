/*
 * Builds and paints one prompt's row as a single button. The constructor lays out the avatar, two
 * text lines and an arrow as child widgets, then turns off their mouse handling and marks them
 * hidden for assistive technology, so that the row itself takes the press and carries the label.
 * The static text helpers supply the fallbacks, and the spoken label uses the same name as the
 * visible one. Painting covers only the surface, border and focus ring.
 */
#include "Views/Snippets/SnippetPromptUsageRow.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/PromptAvatarView.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

SnippetPromptUsageRow::SnippetPromptUsageRow(const Prompt &prompt, QWidget *parent)
    : ReturnKeyButton(parent), m_prompt(prompt)
{
    setObjectName(QStringLiteral("snippetPromptUsageRow"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 7, 9, 7);
    row->setSpacing(10);
    row->addWidget(new PromptAvatarView(avatarSize, this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new ElidedLabel(QString(), Theme::font(13, QFont::DemiBold), ThemeColor::label,
                             ElidedLabel::rowText(), this);
    m_name->setText(displayName(prompt));
    m_subtitle = new ElidedLabel(QString(), Theme::font(9, QFont::Normal), ThemeColor::secondaryLabel,
                                 ElidedLabel::rowText(), this);
    m_subtitle->setText(subtitle(prompt));
    texts->addWidget(m_name);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("arrow.right.circle"), 15, SymbolWeight::medium,
                                  ThemeColor::accent, this),
                   0, Qt::AlignVCenter);
    // Must follow the creation of the children, since findChildren() returns only those that exist
    // by now, nested ones included.
    for (QWidget *child : findChildren<QWidget *>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        Accessibility::setHidden(child);
    }
    Accessibility::setLabel(this, displayName(prompt));
    Accessibility::setHint(this, QStringLiteral("Opens the prompt editor"));
    setToolTip(QStringLiteral("Open prompt"));
}

QString SnippetPromptUsageRow::displayName(const Prompt &prompt)
{
    return prompt.name.isEmpty() ? untitled() : prompt.name;
}

QString SnippetPromptUsageRow::subtitle(const Prompt &prompt)
{
    // Only an empty description gives way to the prompt's text; one made of spaces is shown as it
    // is.
    return prompt.description.isEmpty() ? prompt.promptText : prompt.description;
}

QSize SnippetPromptUsageRow::sizeHint() const
{
    // With the Fixed vertical policy, this height is the one a parent layout gives the row.
    return layout() ? layout()->sizeHint() : QSize(200, 42);
}

void SnippetPromptUsageRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(secondary, isDown() ? 0.1 : 0.05));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The border inside the same shape.
    painter.setPen(QPen(Theme::faded(secondary, 0.08), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-px pen is centred on its path, so the path moves in by half a pixel to keep the whole
    // stroke inside the widget. The radius shrinks with it, from 6 to 5.5, which keeps both curves
    // concentric.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                            cornerRadius - 0.5);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), cornerRadius);
}
