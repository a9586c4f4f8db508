#pragma once

#include "Views/Style/Theme.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <limits>
#include <optional>

class QFont;

// What a copyable text block shows and copies, worked out without widgets. Counts, limits and
// cuts are in grapheme clusters; colour ranges are in UTF-16 units. Lines end at a line feed that
// does not follow a carriage return (CR LF is one character and does not end a line).
namespace CopyableTextContent {

enum class RenderMode {
    plain,       // the text as it is
    jsonIfValid, // JSON (one value, a fenced json block, or JSON lines) pretty-printed
};

// JSON is looked for only up to this size; longer previews are cut when the caller allows it, and
// only previews up to the colouring limit are coloured.
inline constexpr qsizetype jsonLimit = 5'000'000;
inline constexpr qsizetype previewLimit = 120'000;
inline constexpr qsizetype colorLimit = 100'000;
inline constexpr double charactersPerLine = 92;
inline constexpr double defaultBoxHeight = 220;
QString truncationNotice();

// One coloured stretch of a shown text.
struct ColorRange {
    qsizetype start = 0;
    qsizetype length = 0;
    ThemeColor role = ThemeColor::label;

    bool operator==(const ColorRange &) const = default;
};

struct PreparedTextContent {
    QString copyText;
    QString shownText;
    // Whether shownText went through the colouring passes; the runs cover it without gaps then.
    bool colored = false;
    QList<ColorRange> colorRuns;
    qsizetype estimatedLineCount = 1;
    // shownText is the first part of the text; "Show all" shows the rest.
    bool isFirstPart = false;
    // A text too long to look at whole at once: copyText is the text as given, and what the whole
    // shows and copies (its JSON pretty-printed) is prepared only when asked for.
    bool awaitsPreparation = false;
};

// No line count matters past this: every count is kept.
inline constexpr qsizetype everyLine = std::numeric_limits<qsizetype>::max();

// With truncation allowed, a text longer than the preview is only cut: its JSON is looked for when
// the whole is asked for, so that showing a long text costs what its first part costs. The line
// estimate is counted up to `linesThatMatter` (a block's row limit): a longer text reports at least
// that many, without a walk over the rest of it.
PreparedTextContent preparedContent(const QString &text, RenderMode mode, bool allowsPreviewTruncation,
                                    qsizetype linesThatMatter = everyLine);
// What the whole of a prepared text shows and copies; its line estimate as above.
PreparedTextContent wholeContent(const PreparedTextContent &content, RenderMode mode,
                                 qsizetype linesThatMatter = everyLine);

// The JSON to show for a text (trimmed first): one value, else the body of a fenced block taken as
// one value or as JSON lines, else JSON lines; none when the text is not JSON.
std::optional<QString> extractJSONText(QStringView text);
// An object or array written again with four-space indents, keys sorted and slashes bare; a lone
// string, number, literal or null comes back as given; none for anything else.
std::optional<QString> prettyPrintedJSON(QStringView text);
// The lines between an opening fence (info string empty or naming json) and a closing fence.
std::optional<QString> fencedJSONBlockBody(QStringView text);
// Two or more lines, each blank or one JSON value, each value pretty-printed on its own.
std::optional<QString> prettyPrintedJSONLines(QStringView text);

// The five colouring passes (keys purple, string values green, numbers orange, literals blue,
// punctuation secondary), each pass's ranges in match order, passes in order: a later range wins
// where ranges overlap. Everything else keeps the label colour.
QList<ColorRange> highlightJSON(const QString &text);
// The ranges laid over a text of `length` units as non-overlapping runs covering all of it, the
// later range winning, neighbouring runs of one colour merged.
QList<ColorRange> flattenedColorRuns(const QList<ColorRange> &ranges, qsizetype length);

// Lines of the text, each counting ceil(clusters / 92) and at least 1; at least 1 in all. The count
// stops once it reaches `enough`.
qsizetype estimatedLineCount(QStringView text, qsizetype enough = everyLine);
// One line of `font`: ceil(ascent + descent + leading).
double lineHeight(const QFont &font);
// The text box's height: `maxHeight` (else 220) without a row limit; with one, the measured height
// (else the estimate's lines) between one line and `maxRows` lines, rounded up.
double visibleTextHeight(qsizetype estimatedLines, double measuredTextHeight, double lineHeight,
                         std::optional<int> maxRows, std::optional<double> maxHeight);

// Where a shown text's over-long lines are broken for display: the offsets at which a paragraph
// starts that continues the line before it. A line is laid out whole in one turn of the event
// loop, so none is shown longer than `longestShownLine` units; a break goes after a space or comma
// near the limit where there is one, and always between grapheme clusters. Lines end at a line
// feed, a carriage return or a paragraph separator, as the text view splits them.
inline constexpr qsizetype longestShownLine = 4'000;
QList<qsizetype> shownLineBreaks(QStringView text, qsizetype longest = longestShownLine);

// The error block: the same estimate, and between one and eight lines high.
inline constexpr qsizetype errorBlockMaxLines = 8;
qsizetype estimatedWrappedLineCount(QStringView text);
double errorBlockHeight(QStringView text, double measuredTextHeight, double lineHeight);

} // namespace CopyableTextContent
