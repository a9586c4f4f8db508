/*
 * Builds a title over a value, and decides from the copy value alone both whether a copy button
 * follows and how a long value is fitted. The constructor and callers share showsCopyButton for
 * that test, so m_copyButton stays null exactly when it returns false.
 */
#include "Views/RunHistory/RunMetricTile.h"

#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Presenters/Pasteboard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

RunMetricTile::RunMetricTile(const QString &title, const QString &value,
                             const std::optional<QString> &copyValue, AccessibilityAnnouncer &announcer,
                             const Motion *motion, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(7);
    auto *titleLabel = new ThemedLabel(title, ThemeColor::secondaryLabel, this);
    titleLabel->setObjectName(QStringLiteral("tileTitle"));
    QFont titleFont = Theme::font(TextStyle::caption);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    layout->addWidget(titleLabel);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QFont valueFont = Theme::font(TextStyle::callout);
    valueFont.setWeight(QFont::DemiBold);
    // An identifier to copy is cut in the middle, its ends being what tells it apart; the other
    // values (a model's name) wrap where they are too long for the tile, so they read whole.
    ElidedLabel::Options options = ElidedLabel::detailText(Qt::ElideMiddle);
    // Without a button the value may take up to three lines, and what goes beyond them is cut at
    // the right end.
    if (!showsCopyButton(copyValue)) {
        options = ElidedLabel::detailText(Qt::ElideRight);
        options.lines = ElidedLabel::Lines::wrapped;
        options.maximumLines = 3;
    }
    m_value = new ElidedLabel(value, valueFont, ThemeColor::label, options, this);
    // As tall as its lines at its width.
    if (options.lines == ElidedLabel::Lines::wrapped)
        m_value->setSizePolicy(m_value->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    m_value->setObjectName(QStringLiteral("tileValue"));
    // The stretch gives the value all the width that the button leaves.
    row->addWidget(m_value, 1);
    if (showsCopyButton(copyValue)) {
        // The button's action holds its own copy of the text, as the constructor's argument is
        // gone by the time of a click. It is the copy value that reaches the pasteboard, which may
        // differ from the value shown.
        const QString copied = *copyValue;
        m_copyButton = new CopyFeedbackButton(
            QStringLiteral("Copy ") + title, QStringLiteral("Copied"),
            [copied] { return copyStringToPasteboard(copied); }, announcer, motion, this);
        m_copyButton->setObjectName(QStringLiteral("tileCopyButton"));
        row->addWidget(m_copyButton);
    }
    layout->addLayout(row);
}

bool RunMetricTile::showsCopyButton(const std::optional<QString> &copyValue)
{
    // No value, an empty one and one of spaces alone all give false; the trimming serves this test
    // only.
    return copyValue && !QStringView(*copyValue).trimmed().isEmpty();
}
