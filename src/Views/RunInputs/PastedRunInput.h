#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class QMimeData;

// What a paste gives a run: the text and the files the clipboard held. Screens that run on pasted
// or dropped contents read it with readPasteboardForRun and hand it to the execution service as
// input text and input files.
struct PastedRunInput {
    // Web links first, then the plain text, joined by a blank line; empty when there was neither.
    QString text;
    // Local files in the clipboard's order, each once.
    QList<QUrl> fileURLs;

    bool isEmpty() const { return text.isEmpty() && fileURLs.isEmpty(); }
    bool operator==(const PastedRunInput &) const = default;
};

// Reads `data` as a run's input: every local file URL goes to the files (a repeat is dropped), every
// other URL adds its full text as one part, and the plain text, trimmed, is the last part when it is
// not blank; an image becomes a PNG file after the others, as every paste of a run's input takes
// it (RunInputAssets::pastedImageFile).
PastedRunInput readPasteboardForRun(const QMimeData &data);
