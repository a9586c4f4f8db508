#include "Views/MarkdownEditor/MarkdownConversion.h"

#include "Views/Theme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int bodyPixelSize = 13;

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

struct Line {
    qsizetype start = 0;
    qsizetype end = 0;          // end of the line's text
    qsizetype enclosingEnd = 0; // after its terminator
};

// Every line ending ends a line; a text that ends with one has no empty line after it.
QList<Line> splitLines(const QString &text)
{
    QList<Line> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && !isLineTerminator(text.at(end)))
            ++end;
        qsizetype next = end;
        if (next < size) {
            next += (text.at(end) == u'\r' && end + 1 < size && text.at(end + 1) == u'\n') ? 2 : 1;
        }
        lines.append({start, end, next});
        start = next;
    }
    if (size == 0)
        lines.append({0, 0, 0});
    return lines;
}

struct ParsedMarkdownLine {
    QString content;
    int level = 0;
    bool isBody = true;
    QString blockStyle;
};

ParsedMarkdownLine parseMarkdownLine(const QString &line)
{
    if (line.startsWith(QLatin1String("# ")))
        return {line.mid(2), 1, false, QStringLiteral("h1")};
    if (line.startsWith(QLatin1String("## ")))
        return {line.mid(3), 2, false, QStringLiteral("h2")};
    if (line.startsWith(QLatin1String("- ")))
        return {QStringLiteral("-\t") + line.mid(2), 1, true, QStringLiteral("ul")};
    const auto marker = detectListMarker(line);
    if (!marker || marker->isBullet)
        return {line, 0, true, QStringLiteral("p")};
    const QString markerText = line.mid(marker->location, marker->length).trimmed();
    return {markerText + QLatin1Char('\t') + line.mid(marker->location + marker->length), 2, true,
            QStringLiteral("ol")};
}

QTextCharFormat withTrait(QTextCharFormat format, bool bold)
{
    // A base without a font of its own turns the body font bold or italic.
    if (!format.hasProperty(QTextFormat::FontFamilies) && !format.hasProperty(QTextFormat::FontPixelSize))
        format.setFont(bodyFont());
    if (bold)
        format.setFontWeight(QFont::Bold);
    else
        format.setFontItalic(true);
    return format;
}

struct Run {
    QString text;
    QTextCharFormat format;
};

// One left-to-right scan. Text inside a run is not scanned again; a marker without a partner later
// on the line, or a pair that would enclose nothing ("``", "****", "2**3"), stays literal text.
QList<Run> parseInlineMarkdown(const QString &content, const QTextCharFormat &base, const QTextCharFormat &code)
{
    QList<Run> runs;
    QString plain;
    const auto flushPlain = [&] {
        if (!plain.isEmpty()) {
            runs.append({plain, base});
            plain.clear();
        }
    };
    // The last occurrence of each marker answers "does one occur later" in constant time, which
    // keeps lines full of unpaired markers linear.
    const qsizetype lastDouble = content.lastIndexOf(QLatin1String("**"));
    const qsizetype lastStar = content.lastIndexOf(QLatin1Char('*'));
    const qsizetype lastTick = content.lastIndexOf(QLatin1Char('`'));
    const qsizetype size = content.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = content.at(i);
        if (c == u'*' && i + 1 < size && content.at(i + 1) == u'*' && lastDouble >= i + 2) {
            const qsizetype close = content.indexOf(QLatin1String("**"), i + 2);
            if (close > i + 2) {
                flushPlain();
                runs.append({content.mid(i + 2, close - i - 2), withTrait(base, true)});
                i = close + 2;
                continue;
            }
        }
        if (c == u'`' && lastTick > i) {
            const qsizetype close = content.indexOf(QLatin1Char('`'), i + 1);
            if (close > i + 1) {
                flushPlain();
                runs.append({content.mid(i + 1, close - i - 1), code});
                i = close + 1;
                continue;
            }
        } else if (c == u'*' && lastStar > i) {
            const qsizetype close = content.indexOf(QLatin1Char('*'), i + 1);
            if (close > i + 1) {
                flushPlain();
                runs.append({content.mid(i + 1, close - i - 1), withTrait(base, false)});
                i = close + 1;
                continue;
            }
        }
        plain.append(c);
        ++i;
    }
    flushPlain();
    return runs;
}

QTextCharFormat lineBreakAttributes()
{
    QTextCharFormat format;
    format.setFont(bodyFont());
    return format;
}

QString blockStyleOf(const QTextCharFormat &format)
{
    const QVariant value = format.property(MarkdownAttribute::blockStyle);
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("p");
}

bool isBold(const QTextCharFormat &format)
{
    return format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::Bold;
}

QString markdownForRun(const QString &text, const QTextCharFormat &format, bool inHeading)
{
    if (text.isEmpty())
        return {};
    if (format.property(MarkdownAttribute::inlineCode).toBool())
        return QLatin1Char('`') + text + QLatin1Char('`');
    if (!inHeading) {
        const bool bold = isBold(format);
        const bool italic = format.fontItalic();
        if (bold && italic)
            return QLatin1String("***") + text + QLatin1String("***");
        if (bold)
            return QLatin1String("**") + text + QLatin1String("**");
        if (italic)
            return QLatin1Char('*') + text + QLatin1Char('*');
    }
    return text;
}

// A format run of the flattened document: [start, end) with the format at those positions.
struct FormatRun {
    qsizetype start;
    qsizetype end;
    QTextCharFormat format;
};

} // namespace

std::optional<ListMarker> detectListMarker(const QString &line)
{
    if (line.startsWith(QLatin1String("-\t")) || line.startsWith(QLatin1String("- ")))
        return ListMarker{0, true, 0, 2};
    // \d takes the digits of every script, as the stored format always has; such numbers count as 1.
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\.[\\t ]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    const auto match = numbered.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringView digits = match.capturedView(1);
    bool ascii = std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    qint64 number = ascii ? digits.toLongLong(&ok) : 0;
    if (!ok)
        number = 1;
    return ListMarker{number, false, match.capturedStart(0), match.capturedLength(0)};
}

QFont bodyFont()
{
    static const QFont font = [] {
        QFont f = QGuiApplication::font();
        f.setPixelSize(bodyPixelSize);
        return f;
    }();
    return font;
}

QFont inlineCodeFont()
{
    static const QFont font = Theme::monospacedFont(bodyPixelSize);
    return font;
}

QTextCharFormat blockAttributes(int level, bool isBody)
{
    QTextCharFormat format;
    if (isBody) {
        format.setFont(bodyFont());
        if (level == 1)
            format.setProperty(MarkdownAttribute::blockStyle, QStringLiteral("ul"));
        else if (level != 0)
            format.setProperty(MarkdownAttribute::blockStyle, QStringLiteral("ol"));
        return format;
    }
    QFont heading = QGuiApplication::font();
    heading.setPixelSize(level == 1 ? 22 : 18);
    heading.setWeight(QFont::Bold);
    format.setFont(heading);
    format.setProperty(MarkdownAttribute::blockStyle, QStringLiteral("h") + QString::number(level));
    return format;
}

QTextCharFormat inlineCodeAttributes()
{
    QTextCharFormat format;
    format.setFont(inlineCodeFont());
    format.setProperty(MarkdownAttribute::inlineCode, true);
    return format;
}

QTextCharFormat tokenHighlightAttributes(const QColor &accent)
{
    QColor background = accent;
    background.setAlphaF(0.18f);
    QTextCharFormat format;
    format.setForeground(accent);
    format.setBackground(background);
    format.setProperty(MarkdownAttribute::tokenHighlight, true);
    return format;
}

void parseMarkdownToAttributed(const QString &markdown, QTextDocument &document)
{
    document.clear();
    if (markdown.isEmpty())
        return;
    QTextCursor cursor(&document);
    // One edit block: the document reports and lays out once instead of after every run.
    cursor.beginEditBlock();
    const QTextCharFormat lineBreak = lineBreakAttributes();
    // The five block formats, made once per load rather than once per line.
    const QTextCharFormat paragraph = blockAttributes(0, true), bullet = blockAttributes(1, true),
                          numbered = blockAttributes(2, true), heading1 = blockAttributes(1, false),
                          heading2 = blockAttributes(2, false), code = inlineCodeAttributes();
    const QList<Line> lines = splitLines(markdown);
    bool first = true;
    for (const Line &line : lines) {
        if (!first)
            cursor.insertBlock(QTextBlockFormat(), lineBreak);
        first = false;
        const ParsedMarkdownLine parsed = parseMarkdownLine(markdown.mid(line.start, line.end - line.start));
        const QTextCharFormat &base = !parsed.isBody ? (parsed.level == 1 ? heading1 : heading2)
                                      : parsed.level == 0 ? paragraph
                                      : parsed.level == 1 ? bullet
                                                          : numbered;
        for (Run &run : parseInlineMarkdown(parsed.content, base, code)) {
            // Code runs too: the first character of a line decides its style.
            run.format.setProperty(MarkdownAttribute::blockStyle, parsed.blockStyle);
            cursor.insertText(run.text, run.format);
        }
    }
    if (isLineTerminator(markdown.back()))
        cursor.insertBlock(QTextBlockFormat(), lineBreak);
    cursor.endEditBlock();
}

QString serializeAttributedToMarkdown(const QTextDocument &document, const QList<TextRange> &tokenRanges)
{
    // Flatten the document into one text with its format runs; each block separator is one "\n",
    // so positions are the document's own. A block may still hold U+2028 or U+0085, which also end
    // lines here.
    QString text;
    QList<FormatRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) {
            runs.append({text.size(), text.size() + 1, QTextCharFormat()});
            text.append(QLatin1Char('\n'));
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const qsizetype start = text.size();
            text.append(fragment.text());
            runs.append({start, text.size(), fragment.charFormat()});
        }
    }
    // Token edges split runs; sorted once so that each line walks them forward.
    QList<qsizetype> cuts;
    for (const auto &[location, length] : tokenRanges) {
        cuts.append(location);
        cuts.append(qsizetype(location) + length);
    }
    std::sort(cuts.begin(), cuts.end());

    QString out;
    out.reserve(text.size() + text.size() / 8);
    qint64 counter = 1;
    qsizetype runIndex = 0;
    qsizetype cutIndex = 0;
    for (const Line &line : splitLines(text)) {
        while (runIndex < runs.size() && runs[runIndex].end <= line.start)
            ++runIndex;
        QString style = QStringLiteral("p");
        if (line.end > line.start && runIndex < runs.size())
            style = blockStyleOf(runs[runIndex].format);
        qsizetype start = line.start;
        if (style == QLatin1String("h1")) {
            out += QLatin1String("# ");
        } else if (style == QLatin1String("h2")) {
            out += QLatin1String("## ");
        } else if (style == QLatin1String("ul")) {
            out += QLatin1String("- ");
        } else if (style == QLatin1String("ol")) {
            out += QString::number(counter) + QLatin1String(". ");
            ++counter;
        }
        if (style != QLatin1String("ol"))
            counter = 1;
        if (style == QLatin1String("ul") || style == QLatin1String("ol")) {
            // The displayed marker is never written: the prefix above replaces it.
            if (const auto marker = detectListMarker(text.mid(line.start, line.end - line.start)))
                start = std::min(line.end, line.start + marker->length);
        }
        const bool inHeading = style == QLatin1String("h1") || style == QLatin1String("h2");
        qsizetype position = start;
        qsizetype r = runIndex;
        while (position < line.end) {
            while (r < runs.size() && runs[r].end <= position)
                ++r;
            if (r >= runs.size())
                break;
            qsizetype end = std::min(runs[r].end, line.end);
            while (cutIndex < cuts.size() && cuts[cutIndex] <= position)
                ++cutIndex;
            if (cutIndex < cuts.size() && cuts[cutIndex] < end)
                end = cuts[cutIndex];
            out += markdownForRun(text.mid(position, end - position), runs[r].format, inHeading);
            position = end;
        }
        if (line.enclosingEnd < text.size())
            out += QLatin1Char('\n');
    }
    return out;
}
