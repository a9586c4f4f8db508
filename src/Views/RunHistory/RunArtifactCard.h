#pragma once

#include "Models/RunArtifact.h"

#include <QWidget>

class QThreadPool;
class RunArtifactThumbnailView;
class SymbolLinkButton;
class UrlOpener;

// One artifact: a preview (the thumbnail of a stored image, else the kind's symbol and name), its
// name and detail line, and its actions (open the file or its folder, or open a cited web link).
class RunArtifactCard : public QWidget {
    Q_OBJECT

public:
    RunArtifactCard(const RunArtifact &artifact, UrlOpener &opener, QThreadPool &pool,
                    QWidget *parent = nullptr);

    const RunArtifact &artifact() const { return m_artifact; }
    RunArtifactThumbnailView *thumbnailView() const { return m_thumbnail; }
    // The action buttons, in order ("Open", "Folder"; or the link's "Open").
    QList<SymbolLinkButton *> actionButtons() const { return m_actions; }

private:
    RunArtifact m_artifact;
    RunArtifactThumbnailView *m_thumbnail = nullptr;
    QList<SymbolLinkButton *> m_actions;
};
