#pragma once

#include "Views/Style/Theme.h"

#include <QList>
#include <QString>
#include <QStringView>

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

// With truncation allowed, a text longer than the preview is only cut: its JSON is looked for when
// the whole is asked for, so that showing a long text costs what its first part costs.
PreparedTextContent preparedContent(const QString &text, RenderMode mode, bool allowsPreviewTruncation);
// What the whole of a prepared text shows and copies.
PreparedTextContent wholeContent(const PreparedTextContent &content, RenderMode mode);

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

// Lines of the text, each counting ceil(clusters / 92) and at least 1; at least 1 in all.
qsizetype estimatedLineCount(QStringView text);
// One line of `font`: ceil(ascent + descent + leading).
double lineHeight(const QFont &font);
// The text box's height: `maxHeight` (else 220) without a row limit; with one, the measured height
// (else the estimate's lines) between one line and `maxRows` lines, rounded up.
double visibleTextHeight(qsizetype estimatedLines, double measuredTextHeight, double lineHeight,
                         std::optional<int> maxRows, std::optional<double> maxHeight);

// The error block: the same estimate, and between one and eight lines high.
inline constexpr qsizetype errorBlockMaxLines = 8;
qsizetype estimatedWrappedLineCount(QStringView text);
double errorBlockHeight(QStringView text, double measuredTextHeight, double lineHeight);

} // namespace CopyableTextContent
