#pragma once

#include "Views/Style/Theme.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The overview page's diagram and example workflows, as data. Both lists are built once per
// process, so their ids stay fixed while the application runs.

struct HelpOverviewStep {
    QUuid id;
    QString title;
    QString detail;
    QString symbolName;
    ThemeColor color = ThemeColor::blue;
    // A short label on the step's tile; most steps have none.
    std::optional<QString> badgeText;
};

struct HelpOverviewUseCase {
    // The card's fill is the colour at this opacity.
    static constexpr qreal tintOpacity = 0.045;

    QUuid id;
    QString title;
    QString detail;
    ThemeColor color = ThemeColor::blue;
    QList<HelpOverviewStep> steps;
};

// How a workflow card spaces its tiles and arrows: a card of four or more steps is compact.
struct HelpWorkflowRowMetrics {
    int spacing = 12;
    int arrowColumnWidth = 29;

    bool operator==(const HelpWorkflowRowMetrics &) const = default;
};
HelpWorkflowRowMetrics helpWorkflowRowMetrics(qsizetype stepCount);

const QList<HelpOverviewStep> &howItWorksSteps();
const QList<HelpOverviewUseCase> &exampleWorkflows();

namespace HelpOverviewText {
inline const QString howItWorksTitle = QStringLiteral("How Vellumcraft Works");
inline const QString exampleWorkflowsTitle = QStringLiteral("Example Workflows");
inline const QString calloutTitle = QStringLiteral("Need more complex workflows?");
inline const QString calloutBody = QStringLiteral(
    "Chain prompts together so the output of one prompt automatically becomes the input to another.");
} // namespace HelpOverviewText
