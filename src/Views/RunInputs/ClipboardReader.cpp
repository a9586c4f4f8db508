/*
 * Gives the application one shared reader over the desktop clipboard, built on first use; it
 * stores nothing, so every read asks Qt for the current contents.
 */
#include "Views/RunInputs/ClipboardReader.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class SystemClipboardReader final : public ClipboardReader {
public:
    const QMimeData *contents() const override
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    }
};

} // namespace

ClipboardReader &ClipboardReader::system()
{
    static SystemClipboardReader reader;
    return reader;
}
