#include "Views/MarkdownEditor/MarkdownFormatting.h"

#include "Views/MarkdownEditor/MarkdownConversion.h"

#include <QList>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <list>
#include <unordered_map>

namespace {

bool hasOwnFont(const QTextCharFormat &format)
{
    return format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontPixelSize) ||
           format.hasProperty(QTextFormat::FontPointSize);
}

void addTrait(QTextCharFormat &format, FontTrait trait)
{
    if (!hasOwnFont(format))
        format.setFont(bodyFont());
    if (trait == FontTrait::bold) {
        format.setFontWeight(QFont::Bold);
        format.setProperty(MarkdownAttribute::strong, true);
    } else
        format.setFontItalic(true);
}

// Replaces the whole font, weight and slant included: merging a font leaves bold and italic of
// the old one in place.
void replaceFont(QTextCharFormat &format, const QFont &font)
{
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setFontWeight(font.weight());
    format.setFontItalic(font.italic());
}

// Applies `change` to the format of every fragment within [from, to), one setCharFormat per
// fragment. Positions are collected first: format changes never move text.
template <typename Change> void changeFormats(QTextCursor &cursor, int from, int to, Change change)
{
    struct Piece {
        int start;
        int end;
        QTextCharFormat format;
    };
    QList<Piece> pieces;
    const QTextDocument *document = cursor.document();
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (start < end)
                pieces.append({start, end, fragment.charFormat()});
        }
    }
    for (Piece &piece : pieces) {
        change(piece.format);
        cursor.setPosition(piece.start);
        cursor.setPosition(piece.end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(piece.format);
    }
}

// True when the first `length` characters of the line all carry exactly `format`.
bool hasOnlyFormat(const QTextBlock &line, int length, const QTextCharFormat &format)
{
    const int end = line.position() + length;
    for (auto it = line.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() >= end)
            break;
        if (fragment.charFormat() != format)
            return false;
    }
    return true;
}

QString markerText(bool bullet, qint64 number)
{
    return bullet ? QStringLiteral("-\t") : QString::number(quint64(number)) + QStringLiteral(".\t");
}

} // namespace

std::optional<QTextCharFormat> applyFontTrait(QTextCursor selection, FontTrait trait,
                                              const QTextCharFormat &typing)
{
    if (!selection.hasSelection()) {
        QTextCharFormat format = typing;
        addTrait(format, trait);
        return format;
    }
    const int from = selection.selectionStart();
    const int to = selection.selectionEnd();
    selection.beginEditBlock();
    changeFormats(selection, from, to, [trait](QTextCharFormat &format) { addTrait(format, trait); });
    selection.endEditBlock();
    return std::nullopt;
}

std::optional<QTextCharFormat> applyInlineCodeStyle(QTextCursor selection)
{
    const QTextCharFormat code = inlineCodeAttributes();
    if (!selection.hasSelection())
        return code;
    const int from = selection.selectionStart();
    const int to = selection.selectionEnd();
    selection.beginEditBlock();
    changeFormats(selection, from, to, [&code](QTextCharFormat &format) {
        replaceFont(format, code.font());
        format.clearForeground();
        format.clearBackground();
        format.setProperty(MarkdownAttribute::inlineCode, true);
    });
    selection.endEditBlock();
    return std::nullopt;
}

std::optional<QTextCharFormat> applyBlockStyle(QTextCursor selection, int level, bool isBody)
{
    QTextDocument *document = selection.document();
    if (!document)
        return std::nullopt;
    const QTextCharFormat block = blockAttributes(level, isBody);
    const bool isList = isBody && level != 0;
    const bool bullet = isBody && level == 1;
    const QTextCharFormat listFormat = blockAttributes(bullet ? 1 : 2, true);

    // Whole lines: a selection that ends just after a line break does not reach into the next
    // line.
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    const QTextBlock firstBlock = document->findBlock(start);
    const QTextBlock lastBlock = document->findBlock(end > start ? end - 1 : end);
    QList<QTextBlock> lines;
    for (QTextBlock line = firstBlock; line.isValid(); line = line.next()) {
        if (line.length() > 1)
            lines.append(line);
        if (line == lastBlock)
            break;
    }

    // Numbers go on from a numbered item right above the first line, else start at 1.
    qint64 firstNumber = 1;
    const QTextBlock above = (lines.isEmpty() ? firstBlock : lines.first()).previous();
    if (above.isValid() && above.length() > 1 &&
        above.begin().fragment().charFormat().property(MarkdownAttribute::blockStyle).toString() ==
            QLatin1String("ol")) {
        if (const auto marker = detectListMarker(above.text()); marker && !marker->isBullet)
            firstNumber = qint64(quint64(marker->number) + 1);
    }

    if (lines.isEmpty()) {
        if (!isList)
            return block;
        selection.setPosition(start);
        selection.insertText(markerText(bullet, firstNumber), listFormat);
        return std::nullopt;
    }

    const QVariant style = block.property(MarkdownAttribute::blockStyle);
    // A document holds few distinct formats: each is restyled once, by its index, and formats that
    // come out equal share one entry (a list keeps its entries in place), so that runs compare by
    // address.
    struct Restyled {
        const QTextCharFormat *format;
        bool changes;
    };
    std::unordered_map<int, Restyled> restyled;
    std::list<QTextCharFormat> distinct;
    const auto restyle = [&](const QTextFragment &fragment) -> Restyled {
        const int index = fragment.charFormatIndex();
        if (const auto it = restyled.find(index); it != restyled.end())
            return it->second;
        const QTextCharFormat old = fragment.charFormat();
        QTextCharFormat format = old;
        replaceFont(format, block.font());
        format.clearProperty(MarkdownAttribute::strong);
        format.clearForeground();
        format.setProperty(MarkdownAttribute::blockStyle, style);
        auto same = std::find(distinct.cbegin(), distinct.cend(), format);
        if (same == distinct.cend())
            same = distinct.insert(distinct.cend(), format);
        return restyled.emplace(index, Restyled{&*same, format != old}).first->second;
    };

    struct Run {
        int start;
        int end;
        const QTextCharFormat *format;
        bool changes;
    };
    QList<Run> runs;
    selection.beginEditBlock();
    // From the last line up, so that no change moves a line still to come. Each line is changed
    // only where it differs from its new form: the layout then redoes no more than it must, and the
    // undo step holds no more than the change.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QTextBlock &line = lines.at(i);
        const int position = line.position();
        const int length = line.length() - 1;
        const QString text = line.text();
        const auto marker = detectListMarker(text);
        const int markerLength = marker ? int(std::min<qsizetype>(marker->length, length)) : 0;

        // The rest of the line takes the block style, in runs of one new format each; collected
        // first, as changing a format splits the fragments being walked.
        runs.clear();
        for (auto it = line.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(fragment.position(), position + markerLength);
            const int to = fragment.position() + fragment.length();
            if (from >= to)
                continue;
            const Restyled next = restyle(fragment);
            if (!runs.isEmpty() && runs.last().format == next.format) {
                runs.last().end = to;
                runs.last().changes = runs.last().changes || next.changes;
            } else
                runs.append({from, to, next.format, next.changes});
        }
        for (const Run &run : std::as_const(runs)) {
            if (!run.changes)
                continue;
            selection.setPosition(run.start);
            selection.setPosition(run.end, QTextCursor::KeepAnchor);
            selection.setCharFormat(*run.format);
        }

        // The marker is exchanged for the command's, unless it already is that marker.
        const QString newMarker = isList ? markerText(bullet, firstNumber + i) : QString();
        if (markerLength == 0 && newMarker.isEmpty())
            continue;
        if (markerLength == newMarker.size() && hasOnlyFormat(line, markerLength, listFormat) &&
            QStringView(text).first(markerLength) == newMarker)
            continue;
        selection.setPosition(position);
        selection.setPosition(position + markerLength, QTextCursor::KeepAnchor);
        if (newMarker.isEmpty())
            selection.removeSelectedText();
        else
            selection.insertText(newMarker, listFormat);
    }
    selection.endEditBlock();
    return std::nullopt;
}

ListContinuation continueListOnReturn(QTextCursor caret)
{
    if (caret.isNull() || caret.hasSelection())
        return {};
    const QTextBlock line = caret.block();
    const QString text = line.text();
    const auto marker = detectListMarker(text);
    if (!marker)
        return {};
    const bool bullet = marker->isBullet;
    if (!text.mid(marker->length).trimmed().isEmpty()) {
        const QTextCharFormat item = blockAttributes(bullet ? 1 : 2, true);
        const QString next =
            bullet ? QStringLiteral("\n- ")
                   : QLatin1Char('\n') + listNumberSuccessor(marker->number) + QStringLiteral(". ");
        caret.insertText(next, item);
        return {true, item};
    }
    // An empty item ends the list where it stands: the marker goes and the line stays.
    caret.setPosition(line.position());
    caret.setPosition(line.position() + int(std::min<qsizetype>(marker->length, text.size())),
                      QTextCursor::KeepAnchor);
    caret.removeSelectedText();
    return {true, blockAttributes(0, true)};
}

QString listNumberSuccessor(qint64 number)
{
    // Unsigned, so that the largest 64-bit number still has a successor.
    return QString::number(quint64(number) + 1);
}
