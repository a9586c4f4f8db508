#include "Views/MarkdownEditor/MarkdownConversion.h"

#include "Views/Style/Theme.h"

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
    // The shown list marker ("-\t" or "12.\t"), kept out of the inline scan; it holds no markers.
    QString marker;
    // The blanks that followed a number in the stored line, carried by the shown tab.
    QString spacing;
    QString content;
    int level = 0;
    bool isBody = true;
    QString blockStyle;
};

ParsedMarkdownLine parseMarkdownLine(const QString &line)
{
    if (line.startsWith(QLatin1String("# ")))
        return {{}, {}, line.mid(2), 1, false, QStringLiteral("h1")};
    if (line.startsWith(QLatin1String("## ")))
        return {{}, {}, line.mid(3), 2, false, QStringLiteral("h2")};
    if (line.startsWith(QLatin1String("- ")))
        return {QStringLiteral("-\t"), {}, line.mid(2), 1, true, QStringLiteral("ul")};
    const auto marker = detectListMarker(line);
    if (!marker || marker->isBullet)
        return {{}, {}, line, 0, true, QStringLiteral("p")};
    // Digits never hold a ".", so the first one ends the number.
    const QString markerText = line.mid(marker->location, marker->length);
    const qsizetype dot = markerText.indexOf(QLatin1Char('.'));
    return {markerText.left(dot + 1) + QLatin1Char('\t'),
            markerText.mid(dot + 1),
            line.mid(marker->location + marker->length),
            2,
            true,
            QStringLiteral("ol")};
}

QTextCharFormat withTrait(QTextCharFormat format, bool bold)
{
    // A base without a font of its own turns the body font bold or italic.
    if (!format.hasProperty(QTextFormat::FontFamilies) && !format.hasProperty(QTextFormat::FontPixelSize))
        format.setFont(bodyFont());
    if (bold) {
        format.setFontWeight(QFont::Bold);
        format.setProperty(MarkdownAttribute::strong, true);
    } else {
        format.setFontItalic(true);
    }
    return format;
}

struct Run {
    QString text;
    QTextCharFormat format;
};

// One left-to-right scan. Text inside a run is not scanned again; a marker without a partner later
// on the line, or a pair that would enclose nothing ("``", "****", "2**3"), stays literal text.
QList<Run> parseInlineMarkdown(const QString &content, const QTextCharFormat &base,
                               const QTextCharFormat &bold, const QTextCharFormat &italic,
                               const QTextCharFormat &code)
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
                runs.append({content.mid(i + 2, close - i - 2), bold});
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
                runs.append({content.mid(i + 1, close - i - 1), italic});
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
    // A heading's font is bold throughout: there only the mark says bold.
    const bool bold = format.property(MarkdownAttribute::strong).toBool() || (!inHeading && isBold(format));
    const bool italic = format.fontItalic();
    if (bold && italic)
        return QLatin1String("***") + text + QLatin1String("***");
    if (bold)
        return QLatin1String("**") + text + QLatin1String("**");
    if (italic)
        return QLatin1Char('*') + text + QLatin1Char('*');
    return text;
}

// A format run of a line: [start, end) in document positions with the format there.
struct FormatRun {
    qsizetype start;
    qsizetype end;
    QTextCharFormat format;
};

// The formats of one line style as a load inserts them: the base with the style's name, and its
// bold, italic and code runs, which carry the name too (the first character of a line decides its
// style).
struct LineFormats {
    QTextCharFormat base;
    QTextCharFormat bold;
    QTextCharFormat italic;
    QTextCharFormat code;

    LineFormats(QTextCharFormat styleBase, const QTextCharFormat &inlineCode, const QString &style)
        : base(std::move(styleBase)), code(inlineCode)
    {
        base.setProperty(MarkdownAttribute::blockStyle, style);
        bold = withTrait(base, true);
        italic = withTrait(base, false);
        code.setProperty(MarkdownAttribute::blockStyle, style);
    }
};

// The formats a load gives, made once per load rather than once per line or run: a format made
// afresh is hashed again by the document each time it is inserted.
struct LoadFormats {
    QTextCharFormat lineBreak = lineBreakAttributes();
    QTextCharFormat paragraph = blockAttributes(0, true);
    QTextCharFormat bullet = blockAttributes(1, true);
    QTextCharFormat numbered = blockAttributes(2, true);
    QTextCharFormat heading1 = blockAttributes(1, false);
    QTextCharFormat heading2 = blockAttributes(2, false);
    QTextCharFormat code = inlineCodeAttributes();
    LineFormats paragraphLine{paragraph, code, QStringLiteral("p")};
    LineFormats bulletLine{bullet, code, QStringLiteral("ul")};
    LineFormats numberedLine{numbered, code, QStringLiteral("ol")};
    LineFormats heading1Line{heading1, code, QStringLiteral("h1")};
    LineFormats heading2Line{heading2, code, QStringLiteral("h2")};

    const QTextCharFormat &base(const ParsedMarkdownLine &parsed) const
    {
        if (!parsed.isBody)
            return parsed.level == 1 ? heading1 : heading2;
        return parsed.level == 0 ? paragraph : parsed.level == 1 ? bullet : numbered;
    }

    const LineFormats &line(const ParsedMarkdownLine &parsed) const
    {
        if (!parsed.isBody)
            return parsed.level == 1 ? heading1Line : heading2Line;
        return parsed.level == 0 ? paragraphLine : parsed.level == 1 ? bulletLine : numberedLine;
    }
};

// Inserts the styled form of one markdown line at the cursor.
void insertMarkdownLine(QTextCursor &cursor, const ParsedMarkdownLine &parsed, const LoadFormats &formats)
{
    const LineFormats &line = formats.line(parsed);
    if (!parsed.marker.isEmpty()) {
        cursor.insertText(parsed.marker.chopped(1), line.base);
        if (parsed.spacing.isEmpty()) {
            cursor.insertText(QStringLiteral("\t"), line.base);
        } else {
            QTextCharFormat tab = line.base;
            tab.setProperty(MarkdownAttribute::markerSpacing, parsed.spacing);
            cursor.insertText(QStringLiteral("\t"), tab);
        }
    }
    for (const Run &run : parseInlineMarkdown(parsed.content, line.base, line.bold, line.italic, line.code))
        cursor.insertText(run.text, run.format);
}

// The markdown of one line of the styled text, [from, to) in document positions within `block`,
// from its characters and formats. `cuts` (sorted document positions) split runs further;
// `numberAbove` is the number of a numbered item right above, for an item whose shown number
// was deleted. `number` receives the number the line writes when it is a numbered item.
// A block as writeStyledLine reads it: its text, where it starts, and its fragments' runs, from a
// live block or from a snapshot of the document.
struct StyledBlock {
    QString text;
    int position = 0;
    QList<FormatRun> fragments;
};

StyledBlock styledBlockOf(const QTextBlock &block)
{
    StyledBlock styled{block.text(), block.position(), {}};
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid())
            styled.fragments.append(
                {fragment.position(), fragment.position() + fragment.length(), fragment.charFormat()});
    }
    return styled;
}

QString writeStyledLine(const StyledBlock &block, int from, int to, const QList<qsizetype> &cuts,
                        std::optional<qint64> numberAbove, std::optional<qint64> &number)
{
    number.reset();
    const QString &blockText = block.text;
    const int blockStart = block.position;
    const QString text = blockText.mid(from - blockStart, to - from);
    QList<FormatRun> runs;
    for (const FormatRun &fragment : block.fragments) {
        const qsizetype start = std::max<qsizetype>(fragment.start, from);
        const qsizetype end = std::min<qsizetype>(fragment.end, to);
        if (start < end)
            runs.append({start, end, fragment.format});
    }
    const QString style =
        text.isEmpty() || runs.isEmpty() ? QStringLiteral("p") : blockStyleOf(runs.first().format);
    const auto formatAt = [&](qsizetype position) {
        for (const FormatRun &run : runs)
            if (run.start <= position && position < run.end)
                return run.format;
        return QTextCharFormat();
    };

    QString out;
    qsizetype start = from;
    if (style == QLatin1String("h1")) {
        out += QLatin1String("# ");
    } else if (style == QLatin1String("h2")) {
        out += QLatin1String("## ");
    } else if (style == QLatin1String("ul") || style == QLatin1String("ol")) {
        const auto marker = detectListMarker(text);
        if (style == QLatin1String("ul")) {
            out += QLatin1String("- ");
        } else if (marker && !marker->isBullet) {
            // The number as shown, digits and all; the blanks as stored, or one for a shown tab.
            const qsizetype dot = text.indexOf(QLatin1Char('.'));
            out += text.left(dot + 1);
            for (qsizetype i = dot + 1; i < marker->length; ++i) {
                const QTextCharFormat format = formatAt(from + i);
                if (format.hasProperty(MarkdownAttribute::markerSpacing))
                    out += format.stringProperty(MarkdownAttribute::markerSpacing);
                else
                    out += text.at(i) == u'\t' ? QLatin1Char(' ') : text.at(i);
            }
            number = marker->number;
        } else {
            // The shown number is gone: the item goes on from the one above.
            number = numberAbove ? qint64(quint64(*numberAbove) + 1) : 1;
            out += QString::number(quint64(*number)) + QLatin1String(". ");
        }
        if (marker)
            start = std::min<qsizetype>(to, from + marker->length);
    }
    const bool inHeading = style == QLatin1String("h1") || style == QLatin1String("h2");
    auto cut = std::upper_bound(cuts.begin(), cuts.end(), start);
    for (const FormatRun &run : runs) {
        qsizetype position = std::max(run.start, start);
        while (position < run.end) {
            while (cut != cuts.end() && *cut <= position)
                ++cut;
            const qsizetype end = cut != cuts.end() && *cut < run.end ? *cut : run.end;
            out += markdownForRun(text.mid(position - from, end - position), run.format, inHeading);
            position = end;
        }
    }
    return out;
}

QString writeStyledLine(const QTextBlock &block, int from, int to, const QList<qsizetype> &cuts,
                        std::optional<qint64> numberAbove, std::optional<qint64> &number)
{
    return writeStyledLine(styledBlockOf(block), from, to, cuts, numberAbove, number);
}

} // namespace

std::optional<ListMarker> detectListMarker(const QString &line)
{
    if (line.startsWith(QLatin1String("-\t")) || line.startsWith(QLatin1String("- ")))
        return ListMarker{0, true, 0, 2};
    // Most lines are no item: the pattern needs a digit first.
    if (line.isEmpty() || !line.front().isDigit())
        return std::nullopt;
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

QTextCharFormat tokenHighlightAttributes(const QColor &accent, const QColor &text)
{
    QColor background = accent;
    // Faint enough that the text on it keeps 4.5:1 in the editor's box, which is darker than a card.
    background.setAlphaF(0.12f);
    QTextCharFormat format;
    format.setForeground(text);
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
    const LoadFormats formats;
    const QList<Line> lines = splitLines(markdown);
    std::optional<qint64> unused;
    bool first = true;
    for (const Line &line : lines) {
        const QString source = markdown.mid(line.start, line.end - line.start);
        const ParsedMarkdownLine parsed = parseMarkdownLine(source);
        QTextBlockFormat memo;
        memo.setProperty(MarkdownAttribute::sourceLine, source);
        memo.setProperty(MarkdownAttribute::lineTerminator,
                         markdown.mid(line.end, line.enclosingEnd - line.end));
        // An empty heading keeps its style for the text typed into it.
        const QTextCharFormat &lineStart =
            parsed.content.isEmpty() && !parsed.isBody ? formats.base(parsed) : formats.lineBreak;
        if (first) {
            cursor.setBlockCharFormat(lineStart);
        } else {
            cursor.insertBlock(QTextBlockFormat(), lineStart);
        }
        first = false;
        insertMarkdownLine(cursor, parsed, formats);
        const QTextBlock block = cursor.block();
        memo.setProperty(MarkdownAttribute::renderedLine,
                         writeStyledLine(block, block.position(), block.position() + block.length() - 1, {},
                                         std::nullopt, unused));
        cursor.setBlockFormat(memo);
    }
    if (isLineTerminator(markdown.back()))
        cursor.insertBlock(QTextBlockFormat(), formats.lineBreak);
    cursor.endEditBlock();
}

namespace {

// The markdown a block writes as one line, ignoring token edges; `number` as in writeStyledLine.
QString writtenBlockLine(const QTextBlock &block, std::optional<qint64> numberAbove,
                         std::optional<qint64> &number)
{
    const QString written = writeStyledLine(block, block.position(), block.position() + block.length() - 1,
                                            {}, numberAbove, number);
    const QTextBlockFormat memo = block.blockFormat();
    if (memo.hasProperty(MarkdownAttribute::sourceLine) &&
        memo.stringProperty(MarkdownAttribute::renderedLine) == written)
        return memo.stringProperty(MarkdownAttribute::sourceLine);
    return written;
}

bool holdsLineTerminator(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isLineTerminator);
}

std::optional<qint64> numberOfBlockAbove(const QTextBlock &block)
{
    const QTextBlock above = block.previous();
    if (!above.isValid() || above.length() <= 1)
        return std::nullopt;
    if (blockStyleOf(above.begin().fragment().charFormat()) != QLatin1String("ol"))
        return std::nullopt;
    const auto marker = detectListMarker(above.text());
    return marker && !marker->isBullet ? std::optional<qint64>(marker->number) : std::nullopt;
}

} // namespace

namespace {

// A copy of the format's values: the document's own are shared with the GUI thread, and a
// QTextFormat caches what it computes (its hash, its font) without a lock.
QTextFormat copiedFormat(const QTextFormat &format)
{
    QTextFormat copy(format.type());
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        copy.setProperty(it.key(), it.value());
    return copy;
}

const QTextFormat &copyOf(const QTextDocument &document, int index, QHash<int, QTextFormat> &copies)
{
    auto known = copies.find(index);
    if (known == copies.end())
        known = copies.insert(index, copiedFormat(document.allFormats().value(index)));
    return *known;
}

} // namespace

std::shared_ptr<const StyledTextSnapshot::Block> takeStyledBlock(const QTextBlock &block,
                                                                 QHash<int, QTextFormat> &copies)
{
    auto entry = std::make_shared<StyledTextSnapshot::Block>();
    const QTextDocument &document = *block.document();
    entry->text = block.text();
    entry->format = copyOf(document, block.blockFormatIndex(), copies).toBlockFormat();
    const int start = block.position();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid())
            entry->runs.append({fragment.position() - start, fragment.length(),
                                copyOf(document, fragment.charFormatIndex(), copies).toCharFormat()});
    }
    return entry;
}

StyledTextSnapshot takeStyledTextSnapshot(const QTextDocument &document, const QList<TextRange> &tokenRanges)
{
    StyledTextSnapshot snapshot;
    QHash<int, QTextFormat> copies;
    snapshot.blocks.reserve(document.blockCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        snapshot.blocks.append(takeStyledBlock(block, copies));
    snapshot.tokenRanges = tokenRanges;
    return snapshot;
}

QString serializeStyledTextSnapshot(const StyledTextSnapshot &snapshot)
{
    // Token edges split runs; sorted once.
    QList<qsizetype> cuts;
    for (const auto &[location, length] : snapshot.tokenRanges) {
        cuts.append(location);
        cuts.append(qsizetype(location) + length);
    }
    std::sort(cuts.begin(), cuts.end());

    qsizetype size = 0;
    for (const auto &entry : snapshot.blocks)
        size += entry->text.size() + 1;
    QString out;
    out.reserve(size + size / 8);
    // A line break typed by the user follows the terminators the text already has.
    QString lastTerminator = QStringLiteral("\n");
    std::optional<qint64> numberAbove;
    const qsizetype blockCount = snapshot.blocks.size();
    int position = 0; // of the block in the document
    for (qsizetype index = 0; index < blockCount; ++index) {
        const StyledTextSnapshot::Block &entry = *snapshot.blocks.at(index);
        StyledBlock block{entry.text, position, {}};
        block.fragments.reserve(entry.runs.size());
        for (const StyledTextSnapshot::Run &run : entry.runs)
            block.fragments.append({position + run.offset, position + run.offset + run.length, run.format});
        const QTextBlockFormat &memo = entry.format;
        const QString &text = block.text;
        std::optional<qint64> number;
        if (!holdsLineTerminator(text)) {
            const int end = position + int(text.size());
            const QString styled = writeStyledLine(block, position, end, {}, numberAbove, number);
            const auto cut = std::upper_bound(cuts.cbegin(), cuts.cend(), qsizetype(position));
            if (memo.hasProperty(MarkdownAttribute::sourceLine) &&
                memo.stringProperty(MarkdownAttribute::renderedLine) == styled)
                out += memo.stringProperty(MarkdownAttribute::sourceLine);
            else if (cut != cuts.cend() && *cut < end)
                out += writeStyledLine(block, position, end, cuts, numberAbove, number);
            else
                out += styled;
        } else {
            // A line end inside a block (one that reached it from elsewhere) still ends a line.
            for (const Line &line : splitLines(text)) {
                out += writeStyledLine(block, position + int(line.start), position + int(line.end), cuts,
                                       numberAbove, number);
                numberAbove = number;
                out += text.mid(line.end, line.enclosingEnd - line.end);
            }
        }
        numberAbove = number;
        if (index + 1 < blockCount) {
            const QString terminator = memo.stringProperty(MarkdownAttribute::lineTerminator);
            if (!terminator.isEmpty())
                lastTerminator = terminator;
            out += lastTerminator;
        }
        position += int(text.size()) + 1;
    }
    return out;
}

QString serializeAttributedToMarkdown(const QTextDocument &document, const QList<TextRange> &tokenRanges)
{
    return serializeStyledTextSnapshot(takeStyledTextSnapshot(document, tokenRanges));
}

bool blockNeedsRendering(const QTextBlock &block)
{
    if (!block.isValid() || block.length() <= 1 || holdsLineTerminator(block.text()))
        return false;
    std::optional<qint64> number;
    const QTextBlockFormat memo = block.blockFormat();
    const QString written = writeStyledLine(block, block.position(), block.position() + block.length() - 1,
                                            {}, numberOfBlockAbove(block), number);
    if (memo.hasProperty(MarkdownAttribute::sourceLine) &&
        memo.stringProperty(MarkdownAttribute::renderedLine) == written)
        return false; // it shows what was loaded
    // Shown again from what it writes, the line would look the same: same text, same marks.
    QTextDocument scratch;
    parseMarkdownToAttributed(written, scratch);
    const QTextBlock again = scratch.begin();
    std::optional<qint64> unused;
    return again.text() != block.text() ||
           writeStyledLine(again, 0, again.length() - 1, {}, numberOfBlockAbove(block), unused) != written;
}

void renderMarkdownBlock(QTextCursor cursor, const QTextBlock &block)
{
    if (!block.isValid() || holdsLineTerminator(block.text()))
        return;
    std::optional<qint64> number;
    const QString written = writtenBlockLine(block, numberOfBlockAbove(block), number);
    const QTextBlockFormat before = block.blockFormat();
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const LoadFormats formats;
    insertMarkdownLine(cursor, parseMarkdownLine(written), formats);
    const QTextBlock rendered = cursor.block();
    QTextBlockFormat memo = before;
    memo.setProperty(MarkdownAttribute::sourceLine, written);
    memo.setProperty(MarkdownAttribute::renderedLine,
                     writeStyledLine(rendered, rendered.position(),
                                     rendered.position() + rendered.length() - 1, {}, std::nullopt, number));
    cursor.setBlockFormat(memo);
}
