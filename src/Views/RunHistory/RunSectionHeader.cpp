/*
 * Lays out a title and a subtitle as two elided labels in a column that takes all the stretch of
 * its row, so anything added to the row later sits at the trailing edge.
 */
#include "Views/RunHistory/RunSectionHeader.h"

#include "Views/Controls/ElidedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

RunSectionHeader::RunSectionHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // In a narrow column the texts are cut, whole in a tooltip, rather than widening the page.
    ElidedLabel::Options cut;
    cut.toolTip = ElidedLabel::ToolTip::whenCut;
    cut.wordEnds = true;
    auto *titleLabel = new ElidedLabel(title, Theme::font(TextStyle::headline), ThemeColor::label, cut, this);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    auto *subtitleLabel =
        new ElidedLabel(subtitle, Theme::font(TextStyle::subheadline), ThemeColor::secondaryLabel, cut, this);
    subtitleLabel->setObjectName(QStringLiteral("sectionSubtitle"));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    // Applies to the labels as well: mouse events over the header go to the widget beneath it, so
    // a click on the title reaches whatever holds the header.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
