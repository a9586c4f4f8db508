#pragma once

#include "Views/MarkdownEditor/MarkdownConversion.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QTextDocument;

// Snapshots of one document, each taken in time that grows with what changed since the last one
// rather than with the text: the entries of the blocks no edit touched are shared with the last
// snapshot (they never change), and only the blocks the document reported changed
// (QTextDocument::contentsChange) are taken again. Gives exactly what takeStyledTextSnapshot gives.
//
// The first snapshot, one of another document, and one after a change the keeper could not place
// take every block. On the document's thread.
class StyledTextSnapshotKeeper : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    StyledTextSnapshot take(const QTextDocument &document, const QList<TextRange> &tokenRanges);
    // Takes the blocks of `document` not taken yet (all of a newly loaded text) a slice per turn
    // of the event loop, so that the next snapshot finds them taken: the first save after a long
    // text is opened does not stop the window for the whole text.
    void takeInTurns(const QTextDocument &document);

private:
    void follow(const QTextDocument &document);
    void followChange(int position, int removed, int added);
    void takeAll(const QTextDocument &document);
    void takeSlice();

    // Blocks taken per turn: a few milliseconds of work.
    static constexpr int sliceBlocks = 256;

    QPointer<const QTextDocument> m_document;
    QMetaObject::Connection m_following;
    // One entry per block of the document; null for a block changed since the last snapshot.
    QList<std::shared_ptr<const StyledTextSnapshot::Block>> m_blocks;
    // False until the first snapshot, and after a change that could not be placed.
    bool m_holdsDocument = false;
    // Where the next slice starts looking for a block to take; a hint, as edits move the blocks.
    qsizetype m_sliceFrom = 0;
    bool m_sliceDue = false;
};
