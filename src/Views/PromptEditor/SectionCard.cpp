/*
 * Paints a filled, outlined rounded panel behind a vertical stack whose margins keep the section's
 * widgets off its border.
 */
#include "Views/PromptEditor/SectionCard.h"

#include "Views/PromptEditor/RoundedBorder.h"
#include "Views/Style/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

SectionCard::SectionCard(int spacing, QWidget *parent) : QWidget(parent), m_content(new QVBoxLayout(this))
{
    m_content->setContentsMargins(padding, padding, padding, padding);
    m_content->setSpacing(spacing);
    m_content->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SectionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::colorFor(this, ThemeColor::controlBackground));
    // The fill goes first, so the border painted over the same rectangle stays visible along its
    // edge.
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    RoundedBorder::paint(painter, QRectF(rect()), QSizeF(cornerRadius, cornerRadius), borderOpacity, this);
}
