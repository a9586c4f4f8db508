#pragma once

#include "Models/PromptAttachment.h"

#include <QWidget>

class PlainSymbolButton;
class AccessibilityAnnouncer;
class PromptAttachmentsModel;
class QPushButton;
class QVBoxLayout;
class SymbolPushButton;
class ThemedLabel;

// One stored file: its symbol, name and size, and the remove button.
class AttachmentRow : public QWidget {
    Q_OBJECT

public:
    AttachmentRow(const PromptAttachment &attachment, QWidget *parent = nullptr);

    const PromptAttachment &attachment() const { return m_attachment; }
    PlainSymbolButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void removeRequested(const PromptAttachment &attachment);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PromptAttachment m_attachment;
    PlainSymbolButton *m_remove;
};

// The attachments card's content and the editor's only drop target: "Attached Files" with "Add
// Files", the drop zone (empty state with the browse button, or the rows and a hint), and the red
// line of the last failed add or remove, brought into view and told to `announcer` (when given) as it
// appears. A drag that may carry files lights the zone up.
class AttachmentsSection : public QWidget {
    Q_OBJECT

public:
    explicit AttachmentsSection(PromptAttachmentsModel &model, AccessibilityAnnouncer *announcer = nullptr,
                                QWidget *parent = nullptr);

    bool isDropTargeted() const { return m_dropTargeted; }
    SymbolPushButton *addFilesButton() const { return m_addFiles; }
    QPushButton *browseButton() const { return m_browse; }
    QWidget *dropZone() const { return m_zone; }
    QList<AttachmentRow *> rows() const;
    ThemedLabel *errorLine() const { return m_error; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuild();
    // Scrolls the editor so that the error line shows, as it appears or changes.
    void bringErrorIntoView();
    void setDropTargeted(bool targeted);

    PromptAttachmentsModel &m_model;
    AccessibilityAnnouncer *m_announcer;
    SymbolPushButton *m_addFiles;
    QWidget *m_zone;
    QWidget *m_empty;
    QPushButton *m_browse;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    ThemedLabel *m_error;
    bool m_dropTargeted = false;
};
