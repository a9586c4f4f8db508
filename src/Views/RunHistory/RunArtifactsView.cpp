/*
 * Lays out one card per artifact under a heading and reflows them as the width changes. A resize
 * turns the new width into a column count, and arrange moves the existing cards only when that
 * count differs. The cards are made once, in the constructor, and stay children of this widget.
 */
#include "Views/RunHistory/RunArtifactsView.h"

#include "Views/Controls/ThemedLabel.h"
#include "Views/RunHistory/RunArtifactCard.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

RunArtifactsView::RunArtifactsView(const QList<RunArtifact> &artifacts, UrlOpener &opener, QThreadPool &pool,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RunArtifactsView"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto *heading = new ThemedLabel(QStringLiteral("Artifacts"), ThemeColor::secondaryLabel, this);
    heading->setObjectName(QStringLiteral("artifactsHeading"));
    QFont headingFont = Theme::font(TextStyle::caption);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    stack->addWidget(heading);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(spacing);
    m_grid->setVerticalSpacing(spacing);
    stack->addLayout(m_grid);
    for (const RunArtifact &artifact : artifacts)
        m_cards.append(new RunArtifactCard(artifact, opener, pool, this));
    arrange(1);
}

int RunArtifactsView::columnCount(int width)
{
    // n columns need n × 180 + (n − 1) × 10 pixels, hence one spacing added to each side: 560
    // gives 570 / 190 = 3, 559 gives 2.
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
}

void RunArtifactsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(columnCount(event->size().width()));
}

void RunArtifactsView::arrange(int columns)
{
    if (columns == m_columns)
        return;
    for (RunArtifactCard *card : std::as_const(m_cards))
        m_grid->removeWidget(card);
    // Covers dropped columns as well: going from 3 to 2, column 2 gets stretch 0 and no longer
    // claims width.
    for (int column = 0; column < std::max(columns, m_columns); ++column)
        m_grid->setColumnStretch(column, column < columns ? 1 : 0);
    m_columns = columns;
    for (qsizetype index = 0; index < m_cards.size(); ++index)
        m_grid->addWidget(m_cards[index], int(index / columns), int(index % columns), Qt::AlignTop);
}
