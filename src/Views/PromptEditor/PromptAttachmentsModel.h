#pragma once

#include "Models/PromptAttachment.h"
#include "Utilities/FileOperations.h"
#include "Utilities/FileSelectionPanel.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class DatabasePool;
class PromptWorkingCopy;
class QMimeData;

// The files stored with the edited prompt: the list (oldest first, read again whenever a prompt is
// loaded), adding from the file chooser or a drop, removing, and the error of the last add or
// remove. Adds and removes take effect at once, apart from the prompt's autosave. No widgets.
class PromptAttachmentsModel : public QObject {
    Q_OBJECT

public:
    // `copy`, `panels` and `files` must outlive this object.
    PromptAttachmentsModel(PromptWorkingCopy &copy, std::shared_ptr<DatabasePool> library,
                           FileSelectionPanel &panels, FileOperations &files = FileOperations::system(),
                           QObject *parent = nullptr);

    const QList<PromptAttachment> &attachments() const { return m_attachments; }
    const std::optional<QString> &attachmentError() const { return m_attachmentError; }

    // Reads the prompt's attachments; a failed read empties the list and leaves the error line.
    void loadAttachments();
    // Copies one file in; a failure shows its message and keeps the list as it was.
    void addAttachment(const QString &path);
    // Copies the files in, in order; the error line then holds the reason of every file refused,
    // each named when there were several, and `refusal` (what a drop could not read) after them.
    void addAttachments(const QStringList &paths, const QString &refusal = {});
    void removeAttachment(const PromptAttachment &attachment);
    // The file chooser (several files); each chosen file is added in the chooser's order.
    void chooseAttachments();
    // A drop on the card: false when it carries nothing to read. The files it names, each path once,
    // are added after the drop has returned, in the drop's order.
    bool handleAttachmentDrop(const QMimeData &data);

    // The paths not in `seen`, first occurrence kept, in order; `seen` takes them.
    static QStringList uniquePathsByPath(const QStringList &paths, QSet<QString> &seen);
    // A byte count in decimal kilobytes, megabytes or gigabytes; never in bytes.
    static QString sizeText(qint64 bytes);
    static FileSelectionPanel::OpenConfiguration attachmentsPanel();

Q_SIGNALS:
    void attachmentsChanged();
    void attachmentErrorChanged();

private:
    void setAttachmentError(const std::optional<QString> &error);
    // The reason `path` is refused, or nothing once it is in.
    std::optional<QString> add(const QString &path);

    PromptWorkingCopy &m_copy;
    std::shared_ptr<DatabasePool> m_library;
    FileSelectionPanel &m_panels;
    FileOperations &m_files;
    QList<PromptAttachment> m_attachments;
    std::optional<QString> m_attachmentError;
};
