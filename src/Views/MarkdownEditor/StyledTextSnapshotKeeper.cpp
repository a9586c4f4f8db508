/*
 * Caches one styled snapshot per text block, so that a new snapshot reads only the blocks edited
 * since the last. The list runs parallel to the document's block numbers, and a null entry marks a
 * block still to be read. Edits put nulls in through followChange, while take fills all of them at
 * once and takeInTurns fills them in slices from the event loop. The m_holdsDocument flag says
 * whether the list lines up with the document, and when it is false the next request starts over.
 */
#include "Views/MarkdownEditor/StyledTextSnapshotKeeper.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <utility>

StyledTextSnapshot StyledTextSnapshotKeeper::take(const QTextDocument &document,
                                                  const QList<TextRange> &tokenRanges)
{
    follow(document);
    if (!m_holdsDocument || m_blocks.size() != document.blockCount()) {
        takeAll(document);
    } else {
        // Only the blocks marked changed; reading through a const list does not copy it while a
        // snapshot shares it.
        const auto &entries = std::as_const(m_blocks);
        QHash<int, QTextFormat> copies;
        for (qsizetype index = 0; index < entries.size(); ++index) {
            if (entries.at(index))
                continue;
            // Looks the block up by number once per run of nulls, then steps with next. If an
            // earlier snapshot still shares the list, the first write detaches it and leaves that
            // snapshot unchanged.
            for (QTextBlock block = document.findBlockByNumber(int(index));
                 index < entries.size() && !entries.at(index); ++index, block = block.next())
                m_blocks[index] = takeStyledBlock(block, copies);
        }
    }
    return StyledTextSnapshot{m_blocks, tokenRanges};
}

void StyledTextSnapshotKeeper::follow(const QTextDocument &document)
{
    if (m_document == &document)
        return;
    disconnect(m_following);
    m_document = &document;
    // A document reports its changes only once it has a layout, which a view gives it.
    document.documentLayout();
    m_following =
        connect(&document, &QTextDocument::contentsChange, this, &StyledTextSnapshotKeeper::followChange);
    // Entries taken from the previous document say nothing about this one, so the next request
    // rebuilds the list.
    m_holdsDocument = false;
}

void StyledTextSnapshotKeeper::takeInTurns(const QTextDocument &document)
{
    follow(document);
    if (!m_holdsDocument || m_blocks.size() != document.blockCount()) {
        // Every block still to take, as if all had changed.
        m_blocks = QList<std::shared_ptr<const StyledTextSnapshot::Block>>(document.blockCount());
        m_holdsDocument = true;
    }
    // Edits may have left nulls anywhere, so the search restarts at the first block. A slice
    // already queued picks this up, and the exchange below keeps a second timer from being
    // started.
    m_sliceFrom = 0;
    if (!std::exchange(m_sliceDue, true))
        QTimer::singleShot(0, this, &StyledTextSnapshotKeeper::takeSlice);
}

void StyledTextSnapshotKeeper::takeSlice()
{
    m_sliceDue = false;
    if (!m_document || !m_holdsDocument)
        return;
    const QTextDocument &document = *m_document;
    if (m_blocks.size() != document.blockCount())
        return;
    const auto &entries = std::as_const(m_blocks);
    QHash<int, QTextFormat> copies;
    int taken = 0;
    qsizetype index = m_sliceFrom;
    while (index < entries.size() && entries.at(index))
        ++index;
    for (QTextBlock block = document.findBlockByNumber(int(index));
         index < entries.size() && taken < sliceBlocks; ++index, block = block.next()) {
        // Only blocks actually read count towards the slice, and those already held are passed
        // over.
        if (!entries.at(index)) {
            m_blocks[index] = takeStyledBlock(block, copies);
            ++taken;
        }
    }
    m_sliceFrom = index;
    if (index < entries.size()) {
        m_sliceDue = true;
        QTimer::singleShot(0, this, &StyledTextSnapshotKeeper::takeSlice);
    }
}

void StyledTextSnapshotKeeper::takeAll(const QTextDocument &document)
{
    m_blocks = takeStyledTextSnapshot(document).blocks;
    m_holdsDocument = true;
}

void StyledTextSnapshotKeeper::followChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
    if (!m_holdsDocument || !m_document)
        return;
    // The blocks [first, last] of the document now hold the change; they replace as many of the
    // blocks before it as the count of blocks changed by.
    const QTextDocument &document = *m_document;
    // The reported length can reach past the text, so the end is clamped to the last valid
    // position.
    const int end = std::min(position + added, document.characterCount() - 1);
    const int first = document.findBlock(position).blockNumber();
    const int last = document.findBlock(end).blockNumber();
    const qsizetype grown = qsizetype(document.blockCount()) - m_blocks.size();
    // Splitting block 5 of 10 gives first 5, last 6 and grown 1, so one old entry makes way for
    // two nulls. Joining blocks 4 and 5 gives first and last 4 and grown -1, so two entries make
    // way for one.
    const qsizetype replaced = qsizetype(last) - first + 1 - grown;
    // The report does not fit the list, so everything is dropped and read afresh later.
    if (first < 0 || last < first || replaced < 0 || first + replaced > m_blocks.size()) {
        m_holdsDocument = false;
        m_blocks.clear();
        return;
    }
    // Entries behind the change shift along with their blocks, and the list's size again equals
    // the block count.
    m_blocks.remove(first, replaced);
    m_blocks.insert(first, last - first + 1, nullptr);
}
