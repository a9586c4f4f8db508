#include "Views/RunHistory/RunSectionHeader.h"

#include "Views/Controls/ThemedLabel.h"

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
    auto *titleLabel = new ThemedLabel(title, ThemeColor::label, this);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    titleLabel->setFont(Theme::font(TextStyle::headline));
    auto *subtitleLabel = new ThemedLabel(subtitle, ThemeColor::secondaryLabel, this);
    subtitleLabel->setObjectName(QStringLiteral("sectionSubtitle"));
    subtitleLabel->setFont(Theme::font(TextStyle::subheadline));
    subtitleLabel->setMinimumHeight(subtitleLabel->fontMetrics().height());
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts);
    row->addStretch(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
