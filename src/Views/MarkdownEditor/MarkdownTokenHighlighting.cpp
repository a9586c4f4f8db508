#include "Views/MarkdownEditor/MarkdownTokenHighlighting.h"

#include "Views/MarkdownEditor/MarkdownTokenCandidates.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// A character widened before a token. A breaking blank hangs past the line's end, so it is widened
// by the whole line; any other character (CJK text, a tab) by just the room left on its line, so
// that it still fits and the token no longer does.
struct Widening {
    int at = 0;
    qreal letterSpacing = 0; // 0: a blank, widened by the line's width
    bool operator==(const Widening &) const = default;
};

// A block's share of the tokens, in positions of the block.
class BlockTokens final : public QTextBlockUserData {
public:
    explicit BlockTokens(QList<TextRange> ranges) : ranges(std::move(ranges)) {}
    QList<TextRange> ranges;
    // Characters widened so that the token after each starts a line, and the line width they are
    // for.
    QList<Widening> widened;
    qreal widenedFor = 0;
};

const QList<TextRange> &blockRanges(const QTextBlock &block)
{
    static const QList<TextRange> none;
    const auto *data = static_cast<const BlockTokens *>(block.userData());
    return data ? data->ranges : none;
}

bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// A block a token may run on from: "{{" followed by nothing but blanks up to the block's end.
bool endsOpen(const QString &text)
{
    const qsizetype braces = text.lastIndexOf(QLatin1String("{{"));
    return braces >= 0 && isBlank(text.sliced(braces + 2));
}

// A blank at a line's end hangs past it, so a blank wider than the line ends its line without
// showing, however far the line is filled.
QTextCharFormat widenedFormat(const Widening &widening, qreal width)
{
    QTextCharFormat format;
    if (widening.letterSpacing > 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(widening.letterSpacing);
    } else {
        format.setFontWordSpacing(width);
    }
    return format;
}

// The blank whose width word spacing sets; the text engine lets it hang past the line's end.
bool isPlainBlank(QChar c)
{
    return c == QLatin1Char(' ');
}

// The last place in (`after`, `before`] where the text engine may break the line in `text` that is
// not inside one of `tokens` (a token's hyphens and blanks are break places too), or -1.
int lastBreakOutside(const QString &text, const QList<TextRange> &tokens, int after, int before)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    breaks.setPosition(before);
    if (!breaks.isAtBoundary())
        breaks.toPreviousBoundary();
    for (qsizetype at = breaks.position(); at > after; at = breaks.position()) {
        const auto inside = std::find_if(tokens.cbegin(), tokens.cend(), [at](const TextRange &token) {
            return token.first < at && at < token.first + token.second;
        });
        if (inside == tokens.cend())
            return int(at);
        // On from the token's start, a place itself when a break may come before the token.
        breaks.setPosition(inside->first);
        if (!breaks.isAtBoundary() && breaks.toPreviousBoundary() < 0)
            return -1;
    }
    return -1;
}

// The character to widen next so that the first token of `ranges` between `from` and `to` that a
// line breaks inside starts the next line instead, or none when no token there breaks (or one
// breaks that nothing can keep whole: one wider than a line breaks as a long word does).
//
// The line breaks at the last place before the token it may break at outside the tokens: after a
// blank, between CJK characters, after a tab. Words and tokens held to the token by no-break
// spaces move with it. Where the line has no such place before the token, the character just
// before the token is widened to the line's end: the run then no longer fits, and the text engine
// breaks it where it runs out, right before the token. Where its only places are inside tokens
// before it on the line, which the run must break at, the token is left as it is.
std::optional<Widening> nextWidening(const QTextLayout &layout, const QString &text,
                                     const QList<TextRange> &ranges, const QList<Widening> &widened, int from,
                                     int to)
{
    for (qsizetype index = 0; index < ranges.size(); ++index) {
        const auto &[start, length] = ranges.at(index);
        if (start + length <= from || start > to)
            continue;
        const QTextLine line = layout.lineForTextPosition(start);
        if (!line.isValid() || line.textStart() == start ||
            layout.lineForTextPosition(start + length - 1).lineNumber() == line.lineNumber())
            continue;
        const QList<TextRange> before = ranges.first(index);
        const int breakAt = lastBreakOutside(text, before, line.textStart(), start);
        if (breakAt < 0 && lastBreakOutside(text, {}, line.textStart(), start) >= 0)
            continue;
        int at = breakAt < 0 ? start - 1 : breakAt - 1;
        // Other blanks (a tab, an ideographic space) hang too but take no spacing: the character
        // before them is widened instead.
        if (breakAt >= 0 && !isPlainBlank(text.at(at))) {
            while (at > line.textStart() && text.at(at).isSpace())
                --at;
            if (text.at(at).isSpace())
                continue;
        }
        const auto made =
            std::find_if(widened.cbegin(), widened.cend(), [at](const Widening &w) { return w.at == at; });
        // A blank as wide as the line ends it. Text shaped as CJK takes no word spacing, though: a
        // blank given it in vain is widened as a character instead.
        if (breakAt >= 0 && isPlainBlank(text.at(at)) && made == widened.cend())
            return Widening{at, 0};
        // Filled up to half a pixel before the line's end, on top of what it was widened by.
        const qreal room = line.x() + line.width() - line.cursorToX(at + 1) - 0.5;
        if (room > 0)
            return Widening{at, (made == widened.cend() ? 0 : made->letterSpacing) + room};
    }
    return std::nullopt;
}

int endOf(const QTextBlock &block)
{
    return block.position() + block.length() - 1; // the separator is no character of the block
}

// The text of the blocks from `first` to `last`, with line feeds between them. An edit over much of
// the document (a list command over all of it) takes the raw text in one piece and cuts it in place:
// joining the blocks one by one, or copying the cut, then costs several times as much.
QString spanText(const QTextDocument &document, const QTextBlock &first, const QTextBlock &last)
{
    const int start = first.position();
    const int end = endOf(last);
    QString text;
    if (qsizetype(end - start) * 2 > document.characterCount()) {
        text = document.toRawText();
        text.truncate(end);
        text.remove(0, start);
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }
    for (QTextBlock block = first;; block = block.next()) {
        text += block.text();
        if (block == last)
            break;
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

const QRegularExpression &tokenPattern()
{
    // Unicode properties so that \s also matches non-ASCII blanks.
    static const QRegularExpression pattern = [] {
        QRegularExpression expression(QStringLiteral(R"(\{\{\s*(?:VAR|SNIPPET|PROMPT|CHAIN):[^}\n]+\}\})"),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::UseUnicodePropertiesOption);
        expression.optimize();
        return expression;
    }();
    return pattern;
}

QList<TextRange> findTokenRanges(const QString &text)
{
    QList<TextRange> ranges;
    const QRegularExpression &pattern = tokenPattern();
    // Most lines hold no token: looking for the braces is far cheaper than starting a match.
    if (!text.contains(QLatin1String("{{")) || !pattern.isValid())
        return ranges;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ranges.append({int(match.capturedStart()), int(match.capturedLength())});
    }
    return ranges;
}

MarkdownTokenHighlighter::MarkdownTokenHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
{
    setAccent(QColor(Qt::blue), QColor(Qt::blue));
    if (document) {
        // The edits are followed here alone: the base class would draw every block an edit
        // touched again, a list command over the whole text drawing every line, where only lines
        // holding tokens, or drawn before, need it.
        disconnect(document, &QTextDocument::contentsChange, this, nullptr);
        connect(document, &QTextDocument::contentsChange, this, &MarkdownTokenHighlighter::followEdit);
    }
}

void MarkdownTokenHighlighter::setAccent(const QColor &accent, const QColor &text)
{
    const QTextCharFormat format = tokenHighlightAttributes(accent, text);
    if (format == m_format)
        return;
    m_format = format;
    if (!m_ranges.isEmpty()) {
        const QScopedValueRollback redrawing(m_drawingShares, true);
        rehighlight();
    }
}

void MarkdownTokenHighlighter::setTokenRanges(const QList<TextRange> &ranges)
{
    m_ranges = ranges;
    QTextDocument *doc = document();
    if (!doc)
        return;
    m_characterCount = doc->characterCount();
    shareOut(doc->begin(), doc->lastBlock());
}

void MarkdownTokenHighlighter::shareOut(const QTextBlock &first, const QTextBlock &last, int editedFrom,
                                        int editedTo)
{
    // Ranges are ordered and apart; one that runs over a line break is shared by its blocks.
    qsizetype next = std::lower_bound(m_ranges.cbegin(), m_ranges.cend(), first.position(),
                                      [](const TextRange &range, int position) {
                                          return range.first + range.second <= position;
                                      }) -
                     m_ranges.cbegin();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const int start = block.position();
        const int end = endOf(block);
        while (next < m_ranges.size() && m_ranges[next].first + m_ranges[next].second <= start)
            ++next;
        QList<TextRange> share;
        for (qsizetype i = next; i < m_ranges.size() && m_ranges[i].first < end; ++i) {
            const int from = std::max(m_ranges[i].first, start);
            const int to = std::min(m_ranges[i].first + m_ranges[i].second, end);
            if (to > from)
                share.append({from - start, to - from});
        }
        // An edited block's colours may stand where its text moved: drawn again when it has tokens
        // or colours. Any other block is drawn again only when its share changed.
        const bool edited = start <= editedTo && end >= editedFrom;
        const bool changed = share != blockRanges(block);
        if (changed) {
            block.setUserData(share.isEmpty() ? nullptr : new BlockTokens(std::move(share)));
        } else if (auto *data = static_cast<BlockTokens *>(block.userData()); data && edited) {
            // The edit moved the line's text: the next paint looks at its tokens afresh.
            data->widened.clear();
        }
        if (edited || changed)
            draw(block);
        if (block == last)
            break;
    }
}

void MarkdownTokenHighlighter::draw(const QTextBlock &block)
{
    QTextLayout *layout = block.layout();
    const QList<QTextLayout::FormatRange> before = layout->formats();
    const QList<TextRange> &ranges = blockRanges(block);
    if (ranges.isEmpty() && before.isEmpty())
        return;
    // Text an input method is composing keeps its own formats, as the base class keeps them.
    QList<QTextLayout::FormatRange> formats;
    if (const qsizetype composing = layout->preeditAreaText().size(); composing > 0) {
        const int from = layout->preeditAreaPosition();
        for (const QTextLayout::FormatRange &range : before) {
            if (range.start >= from && range.start + range.length <= from + composing)
                formats.append(range);
        }
    }
    for (const auto &[location, length] : ranges)
        formats.append({location, length, m_format});
    if (const auto *data = static_cast<const BlockTokens *>(block.userData()); data) {
        for (const Widening &widening : data->widened)
            formats.append({widening.at, 1, widenedFormat(widening, data->widenedFor)});
    }
    if (formats == before)
        return;
    // Set as the base class sets them, but outside an edit of the document: drawing is no change of
    // the text, and is reported as none.
    layout->setFormats(formats);
    document()->markContentsDirty(block.position(), block.length());
}

void MarkdownTokenHighlighter::followEdit(int position, int removed, int added)
{
    if (m_drawingShares || !m_followsEdits)
        return;
    QTextDocument *doc = document();
    const int count = doc->characterCount();
    const int editedTo = std::min(position + added, count - 1);
    if (m_characterCount < 0 || m_characterCount + added - removed != count) {
        // Where the edit fell is not known either: every block with tokens or colours is drawn.
        m_ranges = findTokenRanges(editorText(*doc));
        m_characterCount = count;
        shareOut(doc->begin(), doc->lastBlock(), 0, count);
        return;
    }
    m_characterCount = count;

    // The blocks matched again. A token touching the edited blocks starts at most in the first
    // non-blank block before them and ends at most in the first non-blank block after them: its
    // leading blanks are the only part that crosses line breaks. The block after is always taken,
    // as a token that ran on from the edited blocks before the edit may now have left it.
    QTextBlock first = doc->findBlock(position);
    for (QTextBlock before = first.previous(); before.isValid(); before = before.previous()) {
        first = before;
        if (!isBlank(before.text()))
            break;
    }
    QTextBlock last = doc->findBlock(editedTo);
    for (QTextBlock after = last.next(), edited = last; after.isValid(); after = after.next()) {
        const QString text = last.text();
        if (last != edited && !isBlank(text) && !endsOpen(text))
            break;
        last = after;
    }
    const int start = first.position();
    const int end = endOf(last);

    // Ranges before the blocks stay (one of them may reach into the first, which the edit did not
    // touch); those after them move with the edit; those in between are matched again. The list
    // changes in place: a keystroke copies none of the text's other tokens.
    const auto kept = std::lower_bound(m_ranges.cbegin(), m_ranges.cend(), start,
                                       [](const TextRange &range, int from) { return range.first < from; });
    const qsizetype keptCount = kept - m_ranges.cbegin();
    const int scanFrom = keptCount == 0 ? start : std::max(start, kept[-1].first + kept[-1].second);
    const int shift = added - removed;
    // The ranges after the blocks: at or after the edit's end, and past the blocks once moved.
    const auto moved = std::find_if(kept, m_ranges.cend(), [&](const TextRange &range) {
        return range.first >= position + removed && range.first + shift >= end;
    });
    const qsizetype movedFrom = moved - m_ranges.cbegin();
    QList<TextRange> matched;
    const QString text = spanText(*doc, first, last);
    const QRegularExpression &pattern = tokenPattern();
    if (pattern.isValid()) {
        for (auto it = pattern.globalMatch(text, scanFrom - start); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            matched.append({start + int(match.capturedStart()), int(match.capturedLength())});
        }
    }
    for (qsizetype i = movedFrom; i < m_ranges.size(); ++i)
        m_ranges[i].first += shift;
    m_ranges.remove(keptCount, movedFrom - keptCount);
    m_ranges.insert(keptCount, matched.size(), TextRange());
    std::copy(matched.cbegin(), matched.cend(), m_ranges.begin() + keptCount);
    shareOut(first, last, position, editedTo);
}

void MarkdownTokenHighlighter::highlightBlock(const QString &text)
{
    if (!m_drawingShares) {
        // A pass of the base class's own (attached to a filled document, rehighlight): the
        // block's tokens matched within the block, until the full pass shares them out.
        QList<TextRange> share = findTokenRanges(text);
        setCurrentBlockUserData(share.isEmpty() ? nullptr : new BlockTokens(std::move(share)));
    }
    for (const auto &[location, length] : blockRanges(currentBlock()))
        setFormat(location, length, m_format);
    if (const auto *data = static_cast<const BlockTokens *>(currentBlockUserData()); data) {
        // The spacing goes on top of what the character shows: a token's closing brace keeps the
        // token's colours.
        for (const Widening &widening : data->widened) {
            QTextCharFormat widened = format(widening.at);
            widened.merge(widenedFormat(widening, data->widenedFor));
            setFormat(widening.at, 1, widened);
        }
    }
}

bool MarkdownTokenHighlighter::keepTokensWhole(int from, int to)
{
    QTextDocument *doc = document();
    if (!doc || from > to)
        return false;
    bool drawn = false;
    // While the text engine still lays a long text out at a new width, a step at a time, a block
    // laid out again moves the blocks after it without laying them out, and the later steps skip
    // them: the end of the text would show nothing. The layout is finished first, once, and only
    // where a block is about to change.
    bool finished = false;
    const auto finishLayout = [&] {
        if (!std::exchange(finished, true))
            (void)doc->documentLayout()->documentSize();
    };
    const QTextBlock end = doc->findBlock(to).next();
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block != end; block = block.next()) {
        auto *data = static_cast<BlockTokens *>(block.userData());
        const QTextLayout *layout = block.layout();
        if (!data || !layout || layout->lineCount() == 0)
            continue;
        const qreal width = layout->lineAt(0).width();
        if (!data->widened.isEmpty() && data->widenedFor != width) {
            // Made for another width: the block is laid out without them (at once, as for an
            // edit) and looked at afresh.
            finishLayout();
            data->widened.clear();
            const QScopedValueRollback redrawing(m_drawingShares, true);
            rehighlightBlock(block);
            drawn = true;
            if (layout->lineCount() == 0)
                continue;
        }
        const QString text = block.text();
        const int blockFrom = from - block.position();
        const int blockTo = to - block.position();
        // A token moved to the next line moves every line after it, so one character is widened at
        // a time, the first in the text, and the block is laid out again (at once) and looked at
        // afresh. A character widened too little for the line it ended up on grows.
        const qsizetype rounds = 2 * data->ranges.size() + 1;
        for (qsizetype round = 0; round < rounds; ++round) {
            const std::optional<Widening> change =
                nextWidening(*layout, text, data->ranges, data->widened, blockFrom, blockTo);
            if (!change)
                break;
            finishLayout();
            const auto same = std::find_if(data->widened.begin(), data->widened.end(),
                                           [&](const Widening &w) { return w.at == change->at; });
            if (same != data->widened.end())
                *same = *change;
            else
                data->widened.append(*change);
            data->widenedFor = width;
            const QScopedValueRollback redrawing(m_drawingShares, true);
            rehighlightBlock(block);
            drawn = true;
            if (layout->lineCount() == 0)
                break;
        }
    }
    return drawn;
}
