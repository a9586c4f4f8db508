#pragma once

#include <QStringList>
#include <QTest>

class QWidget;

// Checks of a laid-out screen as a person sees it: text that is cut without an ellipsis, and
// widgets drawn over one another. Each finding is one line naming the widgets by class, object
// name and text, so a failing test says what to look at.
namespace LayoutAudit {

// Visible labels and buttons under `root` whose one-line text is wider than the room they are
// shown in: their own width, or the part of them their ancestors leave visible. Labels that cut
// their own text (ElidedLabel) or wrap are left out; they never cut without saying so.
QStringList clippedTexts(const QWidget &root);

// Visible labels under `root` (and `root` itself) that show their text cut with "…": where a text
// should fit or wrap, even a cut that owes its tooltip is a finding.
QStringList cutTexts(const QWidget &root);

// Pairs of visible sibling widgets under `root` whose rectangles intersect.
QStringList overlappingSiblings(const QWidget &root);

} // namespace LayoutAudit

// Fails the running test with every finding listed, when there are any.
#define VERIFY_NO_LAYOUT_FINDINGS(findings)                                                                  \
    do {                                                                                                     \
        const QStringList layoutFindings = (findings);                                                       \
        QVERIFY2(layoutFindings.isEmpty(), qPrintable(layoutFindings.join(QStringLiteral("\n  "))));         \
    } while (false)
