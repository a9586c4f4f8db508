/*
 * Works out what a text block displays, copies and colours, and how high it should be.
 * preparedContent leads: a text over the preview limit is only cut and marked for later, while a
 * shorter one may go through extractJSONText and, if it proves to be JSON, through highlightJSON
 * and flattenedColorRuns. wholeContent takes such a cut result and runs the preparation again
 * without the cut. The line estimate made on the way feeds the height functions, which prefer a
 * measured height. shownLineBreaks stands apart and only reports offsets, leaving the text
 * unchanged.
 */
#include "Views/RunHistory/CopyableTextContent.h"

#include "Utilities/UnicodeText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace CopyableTextContent {

namespace {

// Calls `visit` with each line of `text`: split at a line feed that does not follow a carriage
// return, empty pieces kept. Stops when `visit` returns false.
template <class Visit> void forEachLine(QStringView text, Visit visit)
{
    qsizetype start = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype feed = text.indexOf(u'\n', from);
        if (feed < 0)
            break;
        // The search moves on but `start` stays, so "a\r\nb\nc" is visited as "a\r\nb" and then
        // "c".
        if (feed > 0 && text[feed - 1] == u'\r') {
            from = feed + 1;
            continue;
        }
        if (!visit(text.sliced(start, feed - start)))
            return;
        start = from = feed + 1;
    }
    // The rest is visited even when empty: an empty text has one line and "a\n" has two.
    visit(text.sliced(start));
}

QList<QStringView> lines(QStringView text)
{
    // The views point into the storage of `text`, which must outlive them; fencedJSONBlockBody
    // relies on this to turn them back into offsets.
    QList<QStringView> result;
    forEachLine(text, [&result](QStringView line) {
        result.append(line);
        return true;
    });
    return result;
}

// Whether `text` has more than `limit` clusters, walking no further than needed.
bool exceeds(QStringView text, qsizetype limit)
{
    // A cluster takes at least one unit, so a text of no more than `limit` units needs no walk.
    // Otherwise finding one cluster past the limit settles it.
    return text.size() > limit && UnicodeText::graphemeSpan(text, limit + 1).count > limit;
}

QString shownText(const QString &text, bool allowsPreviewTruncation)
{
    if (!allowsPreviewTruncation || !exceeds(text, previewLimit))
        return text;
    // Cutting at the end of a cluster keeps surrogate pairs and combined characters whole. The
    // notice is added on top of the limit, so the result is longer than previewLimit.
    const qsizetype end = UnicodeText::graphemeSpan(text, previewLimit).end;
    return text.left(end) + truncationNotice();
}

// What can open a lone JSON string, number or literal.
bool mayOpenScalar(QChar first)
{
    return first == u'"' || first == u'-' || first.isDigit() || first == u't' || first == u'f' ||
           first == u'n';
}

} // namespace

QString truncationNotice()
{
    return QStringLiteral("\n\n[Preview truncated for responsiveness. Copy still uses the full text.]");
}

std::optional<QString> prettyPrintedJSON(QStringView text)
{
    // A lone surrogate would be replaced in the conversion to UTF-8, and the text shown would then
    // differ from the one given.
    if (text.isEmpty() || !text.isValidUtf16())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && (document.isObject() || document.isArray())) {
        QByteArray pretty = document.toJson(QJsonDocument::Indented);
        // The indented form ends in a line feed, which would otherwise count as one more, empty
        // line.
        if (pretty.endsWith('\n'))
            pretty.chop(1);
        return QString::fromUtf8(pretty);
    }
    // The parser takes only objects and arrays at the top: a lone value is recognised inside an
    // array of its own, and is then shown as it was given.
    const QStringView trimmed = text.trimmed();
    // A cheap test that spares most prose a second parse: "hello" is refused at its first letter,
    // while "note" passes here and fails in the parser.
    if (trimmed.isEmpty() || !mayOpenScalar(trimmed.front()))
        return std::nullopt;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']', &error);
    // The count matters because the added brackets also make `1, 2` valid, as an array of two.
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
        return std::nullopt;
    const QJsonValue value = wrapped.array().first();
    // Writing out the parsed value instead would lose the spelling of a number: 1.50 would become
    // 1.5.
    if (value.isString() || value.isDouble() || value.isBool() || value.isNull())
        return text.toString();
    return std::nullopt;
}

std::optional<QString> fencedJSONBlockBody(QStringView text)
{
    const QList<QStringView> parts = lines(text);
    // Opening fence, body and closing fence take a line each, so a fence closed on the very next
    // line is not a block.
    if (parts.size() < 3)
        return std::nullopt;
    const QStringView first = parts.first().trimmed();
    const QStringView fence = u"```";
    if (!first.startsWith(fence) || parts.last().trimmed() != fence)
        return std::nullopt;
    // The info string only has to contain "json" in any case, so "JSONL" passes and "python" does
    // not.
    const QStringView info = first.sliced(3).trimmed();
    if (!info.isEmpty() && !info.contains(u"json", Qt::CaseInsensitive))
        return std::nullopt;
    // The body runs from the line after the opening fence to the line feed before the closing one.
    const qsizetype start = parts[1].data() - text.data();
    // In "```json\n[1]\n```" the body starts at 8 and the closing line at 12, so `end` is 11 and
    // the three units "[1]" remain. With one empty body line both offsets are equal and the body
    // is empty.
    const qsizetype end = parts.last().data() - text.data() - 1;
    return text.sliced(start, end - start).toString();
}

std::optional<QString> prettyPrintedJSONLines(QStringView text)
{
    const QList<QStringView> parts = lines(text);
    // A single line is left to prettyPrintedJSON, which extractJSONText has tried on the same text
    // before coming here.
    if (parts.size() < 2)
        return std::nullopt;
    QStringList output;
    output.reserve(parts.size());
    for (const QStringView line : parts) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            // Blank lines stay in the output, so the spacing between the values is kept.
            output.append(QString());
            continue;
        }
        auto pretty = prettyPrintedJSON(trimmed);
        // One line that is not JSON rejects them all, so a log that mixes JSON and prose is not
        // half reformatted.
        if (!pretty)
            return std::nullopt;
        output.append(std::move(*pretty));
    }
    return output.join(u'\n');
}

std::optional<QString> extractJSONText(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The whole is tried first because a value spread over several lines is not JSON lines: its
    // first line may be just `{`.
    if (auto pretty = prettyPrintedJSON(trimmed))
        return pretty;
    if (const auto body = fencedJSONBlockBody(trimmed)) {
        if (auto pretty = prettyPrintedJSON(*body))
            return pretty;
        // Once a fence is found its body decides; the fenced text is not tried as JSON lines,
        // since the fence itself is no JSON.
        return prettyPrintedJSONLines(*body);
    }
    return prettyPrintedJSONLines(trimmed);
}

QList<ColorRange> highlightJSON(const QString &text)
{
    struct Pass {
        QRegularExpression pattern;
        // The capture that gets the colour, 0 being the whole match. String values use 1, so that
        // the colon and spaces matched before them are not coloured green.
        int group;
        ThemeColor role;
    };
    // Compiled once, Unicode-aware as the patterns were written for (\w, \d, \s, \b). A string is
    // matched run by run, never backtracking a character at a time: that way a long one would run
    // the engine out of stack and end the pass before the rest of the text.
    static const std::array<Pass, 5> passes = [] {
        const auto compile = [](const QString &pattern) {
            QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
            expression.optimize();
            return expression;
        };
        return std::array<Pass, 5>{
            Pass{compile(QStringLiteral(R"("[^"\\]*+(?:\\.[^"\\]*+)*+"(?=\s*:))")), 0, ThemeColor::purple},
            Pass{compile(QStringLiteral(R"(:\s*("[^"\\]*+(?:\\.[^"\\]*+)*+"))")), 1, ThemeColor::green},
            Pass{compile(QStringLiteral(R"((?<![\w.])-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?(?![\w.]))")), 0,
                 ThemeColor::orange},
            Pass{compile(QStringLiteral(R"(\b(?:true|false|null)\b)")), 0, ThemeColor::blue},
            Pass{compile(QStringLiteral(R"([{}\[\],:])")), 0, ThemeColor::secondaryLabel},
        };
    }();
    QList<ColorRange> ranges;
    // The passes know nothing of each other and their order decides overlaps: in `{"a": "b 2"}`
    // the value is marked green, then its 2 orange, and the orange wins.
    for (const Pass &pass : passes) {
        if (!pass.pattern.isValid())
            continue;
        auto matches = pass.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.capturedStart(pass.group) < 0)
                continue;
            ranges.append({match.capturedStart(pass.group), match.capturedLength(pass.group), pass.role});
        }
    }
    return ranges;
}

QList<ColorRange> flattenedColorRuns(const QList<ColorRange> &ranges, qsizetype length)
{
    // One role for each unit, painted over in the order of the ranges. With length 5, {0, 4,
    // green} and then {2, 1, orange} give the runs {0, 2, green}, {2, 1, orange}, {3, 1, green}
    // and {4, 1, label}.
    std::vector<ThemeColor> roles(size_t(length), ThemeColor::label);
    for (const ColorRange &range : ranges) {
        const qsizetype start = std::clamp<qsizetype>(range.start, 0, length);
        // Clamping from `start` keeps the end from falling before it, which std::fill requires. A
        // range wholly outside the text paints nothing.
        const qsizetype end = std::clamp<qsizetype>(range.start + range.length, start, length);
        std::fill(roles.begin() + start, roles.begin() + end, range.role);
    }
    QList<ColorRange> runs;
    for (qsizetype position = 0; position < length;) {
        qsizetype end = position + 1;
        while (end < length && roles[size_t(end)] == roles[size_t(position)])
            ++end;
        runs.append({position, end - position, roles[size_t(position)]});
        position = end;
    }
    return runs;
}

PreparedTextContent preparedContent(const QString &text, RenderMode mode, bool allowsPreviewTruncation,
                                    qsizetype linesThatMatter)
{
    PreparedTextContent content;
    // This returns before any parsing, so a text cut here has no colour runs even if it is JSON.
    if (allowsPreviewTruncation && exceeds(text, previewLimit)) {
        content.copyText = text;
        content.shownText = shownText(text, true);
        content.isFirstPart = true;
        content.awaitsPreparation = mode == RenderMode::jsonIfValid;
        content.estimatedLineCount = estimatedLineCount(content.shownText, linesThatMatter);
        return content;
    }
    std::optional<QString> json;
    // With truncation allowed the text is already within previewLimit here, so jsonLimit matters
    // only when the whole is prepared.
    if (mode == RenderMode::jsonIfValid && !exceeds(text, jsonLimit))
        json = extractJSONText(text);
    if (json) {
        content.copyText = std::move(*json);
        // Pretty-printing adds spaces and line feeds, so a text that passed the first check can
        // still outgrow the preview and be cut now.
        content.shownText = shownText(content.copyText, allowsPreviewTruncation);
        // A cut text always exceeds colorLimit, as previewLimit is the larger. JSON between
        // 100,000 and 120,000 clusters is shown whole but uncoloured.
        if (!exceeds(content.shownText, colorLimit)) {
            content.colored = true;
            content.colorRuns =
                flattenedColorRuns(highlightJSON(content.shownText), content.shownText.size());
        }
    } else {
        content.copyText = text;
        content.shownText = shownText(text, allowsPreviewTruncation);
    }
    // Judged on the final copyText: compact JSON of 90,000 clusters that grows to 150,000 is a
    // first part, though awaitsPreparation stays false because its JSON is done.
    content.isFirstPart = allowsPreviewTruncation && exceeds(content.copyText, previewLimit);
    content.estimatedLineCount = estimatedLineCount(content.shownText, linesThatMatter);
    return content;
}

PreparedTextContent wholeContent(const PreparedTextContent &content, RenderMode mode,
                                 qsizetype linesThatMatter)
{
    if (!content.isFirstPart)
        return content;
    // Without awaitsPreparation copyText is already final, so plain mode avoids a second parse. No
    // colours are lost by it, since a first part's full text is longer than colorLimit.
    return preparedContent(content.copyText, content.awaitsPreparation ? mode : RenderMode::plain, false,
                           linesThatMatter);
}

qsizetype estimatedLineCount(QStringView text, qsizetype enough)
{
    qsizetype total = 0;
    forEachLine(text, [&total, enough](QStringView line) {
        const qsizetype clusters = UnicodeText::graphemeSpan(line, line.size()).count;
        // An empty line counts 1, 92 clusters count 1 and 93 count 2.
        total += std::max<qsizetype>(1, qsizetype(std::ceil(double(clusters) / charactersPerLine)));
        // Tested after a line is counted in full, so the total can pass `enough`: one line of 920
        // clusters gives 10 even when 8 would do. Callers with a row limit cap it again.
        return total < enough;
    });
    return std::max<qsizetype>(1, total);
}

namespace {

// Breaks `line` (starting at `offset` in its text) into pieces of at most `longest` units.
void breakLine(QStringView line, qsizetype offset, qsizetype longest, QList<qsizetype> &breaks)
{
    qsizetype start = 0;
    while (line.size() - start > longest) {
        // Clusters are found from `start`, which begins one, to a little past the limit so that a
        // cluster running over it is seen whole.
        const QStringView window = line.sliced(start, std::min(line.size() - start, longest + 32));
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, window.data(), int(window.size()));
        qsizetype at = 0;
        // Looks back over the last eighth only, so that pieces do not get short: for 4,000 the
        // candidates run from 4,000 down to 3,501. The break falls after the space or comma, which
        // stays on the earlier piece.
        for (qsizetype candidate = longest; candidate > longest * 7 / 8 && at == 0; --candidate) {
            const QChar before = window[candidate - 1];
            if (before != u' ' && before != u',')
                continue;
            // A space followed by a combining mark forms one cluster with it, so the place after
            // the space may be no boundary.
            clusters.setPosition(int(candidate));
            if (clusters.isAtBoundary())
                at = candidate;
        }
        if (at == 0) {
            // With no space or comma near, the break goes at the limit itself or at the last
            // boundary before it.
            clusters.setPosition(int(longest));
            at = clusters.isAtBoundary() ? longest : std::max<qsizetype>(0, clusters.toPreviousBoundary());
        }
        // A single cluster longer than the limit is left whole.
        if (at <= 0) {
            start += longest;
            continue;
        }
        start += at;
        // `start` counts within the line, the result within the whole text. An unbroken line of
        // 9,000 single-unit letters gives offset + 4,000 and offset + 8,000.
        breaks.append(offset + start);
    }
}

} // namespace

QList<qsizetype> shownLineBreaks(QStringView text, qsizetype longest)
{
    QList<qsizetype> breaks;
    // A limit of 0 would keep breakLine from ever moving on, and 1 has no room for a surrogate
    // pair.
    if (longest < 2)
        return breaks;
    qsizetype start = 0;
    while (start <= text.size()) {
        // Line feeds first, as most texts hold only those; only a line long enough to matter is
        // searched for the other two ends.
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        // One stretch between line feeds may hold several display lines. Each round handles the
        // first of them and moves past its end, until what remains is short enough.
        while (end - start > longest) {
            const QStringView line = text.sliced(start, end - start);
            qsizetype lineEnd = line.size();
            for (const QChar other : {QChar(u'\r'), QChar(QChar::ParagraphSeparator)}) {
                // The second search covers only what the first left, so `lineEnd` ends up at the
                // nearer of the two characters.
                const qsizetype found = line.first(lineEnd).indexOf(other);
                if (found >= 0)
                    lineEnd = found;
            }
            breakLine(line.first(lineEnd), start, longest, breaks);
            // If neither was found this goes one past `end`, which makes the remaining length
            // negative and ends the loop.
            start += lineEnd + 1;
        }
        start = end + 1;
    }
    return breaks;
}

double lineHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

double visibleTextHeight(qsizetype estimatedLines, double measuredTextHeight, double lineHeight,
                         std::optional<int> maxRows, std::optional<double> maxHeight)
{
    // Without a row limit neither the measured height nor the estimate has a say.
    if (!maxRows)
        return maxHeight.value_or(defaultBoxHeight);
    const double cap = *maxRows * lineHeight;
    // Zero or less counts as not measured. With 10 rows of 16, an estimate of 3 lines gives 48,
    // while a measured 500 is cut to the cap of 160.
    const double content =
        measuredTextHeight > 0
            ? measuredTextHeight
            : double(std::min<qsizetype>(std::max<qsizetype>(estimatedLines, 1), *maxRows)) * lineHeight;
    return std::ceil(std::min(cap, std::max(content, lineHeight)));
}

qsizetype estimatedWrappedLineCount(QStringView text)
{
    // Counts to the end of the text, whereas errorBlockHeight stops once it has enough lines.
    return estimatedLineCount(text);
}

double errorBlockHeight(QStringView text, double measuredTextHeight, double lineHeight)
{
    constexpr qsizetype maxLines = errorBlockMaxLines;
    // The outer minimum is needed although counting stops at eight: a single line of 1,000
    // clusters already counts 11.
    const double base = measuredTextHeight > 0
                            ? measuredTextHeight
                            : double(std::min(estimatedLineCount(text, maxLines), maxLines)) * lineHeight;
    return std::ceil(std::min(maxLines * lineHeight, std::max(lineHeight, base)));
}

} // namespace CopyableTextContent
