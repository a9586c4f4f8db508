#include "Views/MarkdownEditor/MarkdownTokenHighlighting.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// A block's share of the tokens, in positions of the block.
class BlockTokens final : public QTextBlockUserData {
public:
    explicit BlockTokens(QList<TextRange> ranges) : ranges(std::move(ranges)) {}
    QList<TextRange> ranges;
};

const QList<TextRange> &blockRanges(const QTextBlock &block)
{
    static const QList<TextRange> none;
    const auto *data = static_cast<const BlockTokens *>(block.userData());
    return data ? data->ranges : none;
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
    if (text.isEmpty() || !pattern.isValid())
        return ranges;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ranges.append({int(match.capturedStart()), int(match.capturedLength())});
    }
    return ranges;
}

MarkdownTokenHighlighter::MarkdownTokenHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
{
    setAccent(QColor(Qt::blue));
}

void MarkdownTokenHighlighter::setAccent(const QColor &accent)
{
    const QTextCharFormat format = tokenHighlightAttributes(accent);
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
    // Ranges are ordered and apart; one that runs over a line break is shared by its blocks.
    qsizetype next = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int start = block.position();
        const int end = start + block.length() - 1; // the separator is no character of the block
        while (next < ranges.size() && ranges[next].first + ranges[next].second <= start)
            ++next;
        QList<TextRange> share;
        for (qsizetype i = next; i < ranges.size() && ranges[i].first < end; ++i) {
            const int from = std::max(ranges[i].first, start);
            const int to = std::min(ranges[i].first + ranges[i].second, end);
            if (to > from)
                share.append({from - start, to - from});
        }
        if (share == blockRanges(block))
            continue;
        block.setUserData(share.isEmpty() ? nullptr : new BlockTokens(std::move(share)));
        const QScopedValueRollback redrawing(m_drawingShares, true);
        rehighlightBlock(block);
    }
}

void MarkdownTokenHighlighter::highlightBlock(const QString &text)
{
    if (!m_drawingShares) {
        // Called by the document for the blocks an edit touched: their tokens, matched within
        // the block, are nearly always what the pass over the whole text finds, which then has
        // nothing to redraw. Only a token whose blanks cross a line break differs, and the pass
        // redraws it.
        QList<TextRange> share = findTokenRanges(text);
        setCurrentBlockUserData(share.isEmpty() ? nullptr : new BlockTokens(std::move(share)));
    }
    for (const auto &[location, length] : blockRanges(currentBlock()))
        setFormat(location, length, m_format);
}
