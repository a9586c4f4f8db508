/*
 * Keeps the list of files attached to the prompt being edited and carries out adds and removes on
 * it. The chooser and a drop both end in addAttachments, which copies file by file through the
 * attachment service, then reads the list again from storage. The list is never patched in memory:
 * each successful change goes through loadAttachments. The prompt is identified by the working
 * copy's editedID, read at the moment of each operation. Errors pass through setAttachmentError,
 * which signals only real changes.
 */
#include "Views/PromptEditor/PromptAttachmentsModel.h"

#include "Services/Library/PromptAttachmentService.h"
#include "Storage/PromptAttachmentRepository.h"
#include "Utilities/DroppedFilePaths.h"
#include "Views/PromptEditor/PromptWorkingCopy.h"

#include "Utilities/ShownText.h"

#include <QFileInfo>
#include <QLocale>
#include <QMimeData>

PromptAttachmentsModel::PromptAttachmentsModel(PromptWorkingCopy &copy, std::shared_ptr<DatabasePool> library,
                                               FileSelectionPanel &panels, FileOperations &files,
                                               QObject *parent)
    : QObject(parent), m_copy(copy), m_library(std::move(library)), m_panels(panels), m_files(files)
{
    // A newly loaded prompt must not show the error of the one before it, so the error is cleared
    // before the list is read.
    connect(&m_copy, &PromptWorkingCopy::promptLoaded, this, [this] {
        setAttachmentError(std::nullopt);
        loadAttachments();
    });
}

void PromptAttachmentsModel::loadAttachments()
{
    auto fetched = PromptAttachmentRepository(m_library).fetchAttachments(m_copy.editedID());
    // The signal below goes out after a failed read too, so that listeners drop the rows of the
    // earlier list.
    m_attachments = fetched ? std::move(*fetched) : QList<PromptAttachment>();
    Q_EMIT attachmentsChanged();
}

// Stores one file without touching the list or the error; addAttachments does both once for the
// whole batch.
std::optional<QString> PromptAttachmentsModel::add(const QString &path)
{
    const PromptAttachmentService service(PromptAttachmentRepository(m_library), m_files);
    auto added = service.addAttachment(path, m_copy.editedID());
    if (!added)
        return added.error().description();
    return std::nullopt;
}

void PromptAttachmentsModel::addAttachment(const QString &path)
{
    addAttachments({path});
}

void PromptAttachmentsModel::addAttachments(const QStringList &paths, const QString &refusal)
{
    // Each file's reason stays: a later file's success or refusal never erases an earlier one's.
    QStringList reasons;
    bool added = false;
    for (const QString &path : paths) {
        if (const std::optional<QString> reason = add(path)) {
            // With a.txt and b.txt given and b.txt refused, the line reads "b.txt: " and the
            // reason; with b.txt alone, just the reason.
            reasons.append(paths.size() == 1 ? *reason
                                             : ShownText::shortened(QFileInfo(path).fileName()) +
                                                   QStringLiteral(": ") + *reason);
        } else {
            added = true;
        }
    }
    if (!refusal.isEmpty())
        reasons.append(refusal);
    // One read serves the whole batch, and none is made when every file was refused, as nothing
    // changed in storage.
    if (added)
        loadAttachments();
    // Without any reason this passes nullopt, which clears the error of an earlier attempt.
    setAttachmentError(reasons.isEmpty() ? std::nullopt : std::optional<QString>(reasons.join(u'\n')));
}

void PromptAttachmentsModel::removeAttachment(const PromptAttachment &attachment)
{
    setAttachmentError(std::nullopt);
    const PromptAttachmentService service(PromptAttachmentRepository(m_library), m_files);
    auto removed = service.removeAttachment(attachment.id);
    if (!removed) {
        setAttachmentError(removed.error().description());
        // The list is not read again here, so the attachment that could not be removed stays in
        // it.
        return;
    }
    loadAttachments();
}

FileSelectionPanel::OpenConfiguration PromptAttachmentsModel::attachmentsPanel()
{
    FileSelectionPanel::OpenConfiguration configuration;
    configuration.title = tr("Choose Attachments");
    configuration.allowsMultipleSelection = true;
    configuration.canChooseFiles = true;
    configuration.canChooseDirectories = false;
    configuration.canCreateDirectories = false;
    return configuration;
}

void PromptAttachmentsModel::chooseAttachments()
{
    m_panels.chooseURLs(attachmentsPanel(), this, [this](const QStringList &paths) {
        // An empty choice must stop here: addAttachments with no paths would clear the error now
        // shown.
        if (!paths.isEmpty())
            addAttachments(paths);
    });
}

bool PromptAttachmentsModel::handleAttachmentDrop(const QMimeData &data)
{
    if (!data.hasUrls() && !data.hasText())
        return false;
    // The set lives for one drop only, so a file dropped again later is added again rather than
    // skipped.
    QSet<QString> seen;
    const DroppedFilePaths::Reading reading = DroppedFilePaths::readMimeData(data);
    const QStringList paths = uniquePathsByPath(reading.paths, seen);
    const QString refusal = DroppedFilePaths::refusalMessage(reading.refused);
    // The copies run after the drop event has returned, so the dragging application is not kept
    // waiting on them.
    QMetaObject::invokeMethod(
        this, [this, paths, refusal] { addAttachments(paths, refusal); }, Qt::QueuedConnection);
    // True means the drop was taken, not that a file was stored: refusals appear later through the
    // error line.
    return true;
}

// Compares paths as exact strings, so two spellings of one file both stay. For /a, /b, /a with an
// empty set it returns /a, /b.
QStringList PromptAttachmentsModel::uniquePathsByPath(const QStringList &paths, QSet<QString> &seen)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        kept.append(path);
    }
    return kept;
}

QString PromptAttachmentsModel::sizeText(qint64 bytes)
{
    const QLocale locale;
    const double kilobytes = double(bytes) / 1000.0;
    // The limit is where rounding would reach 1000: 999,499 bytes give 999 KB, while 999,500 bytes
    // go on to show as 1.0 MB in the locale's format. One byte rounds to 0 and is raised to 1 KB;
    // zero or less shows 0.
    if (kilobytes < 999.5) {
        // A file that holds anything shows at least 1 KB.
        const qint64 shown = bytes <= 0 ? 0 : qMax<qint64>(1, qRound64(kilobytes));
        return tr("%1 KB").arg(locale.toString(shown));
    }
    const double megabytes = kilobytes / 1000.0;
    // The same rule at one decimal: 999.94 MB still shows as 999.9, and 999.95 MB becomes 1.00 GB
    // instead of 1000.0 MB.
    if (megabytes < 999.95)
        return tr("%1 MB").arg(locale.toString(megabytes, 'f', 1));
    return tr("%1 GB").arg(locale.toString(megabytes / 1000.0, 'f', 2));
}

void PromptAttachmentsModel::setAttachmentError(const std::optional<QString> &error)
{
    // Setting the same error twice sends no signal, so callers may clear it freely.
    if (m_attachmentError == error)
        return;
    m_attachmentError = error;
    Q_EMIT attachmentErrorChanged();
}
