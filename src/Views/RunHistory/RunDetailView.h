#pragma once

#include "Utilities/Part.h"
#include "Views/Contracts/DetailScreens.h"

#include <QPointer>

class AccessibilityAnnouncer;
class AlertPresenter;
class CopyableTextBlock;
class Motion;
class QScrollArea;
class QThreadPool;
class QVBoxLayout;
class RunDetailController;
class UrlOpener;

// One run in full, in a vertical scroll area: the run summary (header, tiles, chain lineage,
// error, and the output with its artifacts and output file, or the queue pane with Stop Run), the
// Input and Technical Details cards and the resume block; the re-run alert over it. Drawn from the
// controller, again for every fresh record and every change of the history it reads; the cards'
// open state and a pending alert live in the controller and survive that.
class RunDetailView final : public RunDetailScreen {
    Q_OBJECT

public:
    struct Environment {
        AccessibilityAnnouncer &announcer;
        UrlOpener &opener;
        // The screens' read pool: thumbnails, and long texts prepared for "Show all".
        QThreadPool &thumbnailPool;
        Part<const Motion> motion;
    };

    // Takes ownership of `controller`.
    RunDetailView(RunDetailController *controller, const Environment &environment, QWidget *parent = nullptr);
    ~RunDetailView() override;

    void setRun(const Run &run) override;
    RunDetailController &controller() const { return *m_controller; }
    QScrollArea *scrollArea() const { return m_scroll; }
    AlertPresenter *alert() const { return m_alert; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void scheduleRebuild();
    // The output read out of the raw tool output arrived: it replaces the block's text, the rest of
    // the page (and what has the focus in it) stays.
    void showReadOutput();
    // Runs `action` in a later turn: it may replace this page (another run, another section).
    void later(void (RunDetailController::*action)());

    QWidget *buildSummary(QWidget *parent);
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildTiles(QWidget *parent);
    QWidget *buildLineage(QWidget *parent);
    // None when the run has nothing to show there.
    QWidget *buildOutputPane(QWidget *parent);
    void addOutputBlock(QWidget *pane, QVBoxLayout *stack);
    QWidget *buildQueuePane(QWidget *parent);
    QWidget *buildInputCard(QWidget *parent);
    QWidget *buildTechnicalCard(QWidget *parent);
    QWidget *buildResumeBlock(QWidget *parent);

    RunDetailController *m_controller;
    Environment m_environment;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_page;
    QPointer<CopyableTextBlock> m_outputBlock;
    AlertPresenter *m_alert = nullptr;
    bool m_rebuildPending = false;
};
