#include "Views/RunInputs/PastedRunInput.h"

#include "Views/RunInputs/RunInputAssets.h"

#include <QMimeData>
#include <QStringList>

PastedRunInput readPasteboardForRun(const QMimeData &data)
{
    PastedRunInput input;
    QStringList parts;
    const QList<QUrl> urls = data.urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            if (!input.fileURLs.contains(url))
                input.fileURLs.append(url);
        } else {
            parts.append(url.toString(QUrl::FullyEncoded));
        }
    }
    // Only text the clipboard holds as text: QMimeData::text() would make it up from the URLs.
    if (data.hasFormat(QStringLiteral("text/plain")) ||
        data.hasFormat(QStringLiteral("text/plain;charset=utf-8"))) {
        const QString text = data.text().trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    input.text = parts.join(QStringLiteral("\n\n"));
    // An image is taken as a paste anywhere takes it: as a PNG file.
    if (const auto image = RunInputAssets::pastedImageFile(data)) {
        const QUrl url = QUrl::fromLocalFile(*image);
        if (!input.fileURLs.contains(url))
            input.fileURLs.append(url);
    }
    return input;
}
