#pragma once

#include "Models/InputAsset.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;
class QObject;

// What a drop or a paste becomes as run inputs: files by path and texts, each with a fresh id and
// its origin under InputAsset::sourceKey(); images are written to drop files first (DropFiles).
// GUI thread only.
namespace RunInputAssets {

// The drag types a prompt row takes: URL lists, plain text and images.
QStringList acceptedDropTypes();
// Whether a drag carries one of them (plain text in any charset, an image of any type).
bool acceptsDrop(const QMimeData &data);

// Reads a drop: its URLs (a local file gives a file input, any other URL a text input, source
// "url"); without URLs its plain text, trimmed ("dragged-text"); else its first image format,
// written as delivered ("dragged-image"); else its first format, as text or as a description
// "Dropped item: <type> (<N> bytes)" (source: the type). False, and no call, for a drop without
// formats; otherwise `completion` gets the inputs, each once, in a queued call on `context` (after
// the drop event has returned), also when none came out.
bool droppedInputs(const QMimeData &data, QObject *context,
                   std::function<void(const QList<InputAsset> &)> completion);

// Reads a paste: every URL ("clipboard" for a file, "clipboard-url" otherwise), then the plain
// text trimmed ("clipboard-text"), then an image as a PNG drop file ("clipboard-image"); when none
// of these gave anything, the first format as text or "Clipboard item: <type> (<N> bytes)". Each
// input once.
QList<InputAsset> clipboardInputAssets(const QMimeData &data);

// The image a paste holds (Qt's image object, else the first image format that decodes), written
// as a PNG drop file: its path, or none when there is no image or it could not be written.
std::optional<QString> pastedImageFile(const QMimeData &data);

// The inputs whose key (the path, else the content, else the id) is not in `seen`, in order; the
// first of equal keys wins and `seen` gains the keys kept.
QList<InputAsset> uniqueInputAssets(const QList<InputAsset> &inputs, QSet<QString> &seen);

// A text input whose lines name files or folders that all exist becomes one file input per path,
// carrying the text's metadata (lines that are no path are dropped with the text); any other input,
// or a text naming something missing, stays as it is.
QList<InputAsset> expandTextPaths(const InputAsset &input);

// A new file input for `path` with the template's metadata, when a file or folder is there.
std::optional<InputAsset> fileInputIfExists(const QString &path, const InputAsset &templateInput);

} // namespace RunInputAssets
