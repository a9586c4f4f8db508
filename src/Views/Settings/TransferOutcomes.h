#pragma once

#include "Utilities/CancellationToken.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// The Transfer tab's exports and imports beyond the settings screen that started them: the one
// running now, with its progress and its cancellation, so that a settings screen opened while it
// runs shows it and starts no other; and how they ended when that screen was closed first, kept
// for the next one. The screen goes with its window; one of these lives as long as the main
// window's parts. GUI thread only.
class TransferOutcomes : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        QString title;
        QString message;
        bool failure = false;
        bool operator==(const Outcome &) const = default;
    };

    using QObject::QObject;

    // The settings screen open now (one at a time); kept() tells it of each outcome kept while it
    // lives.
    void setScreen(QObject *screen) { m_screen = screen; }
    // Keeps `outcome` until a screen takes it. Returns whether a screen is open to show it.
    bool keep(const Outcome &outcome);
    // What is kept, oldest first; nothing is kept afterwards.
    QList<Outcome> take() { return std::exchange(m_kept, {}); }

    // What a running transfer shows: a step's text, and how far it is in thousandths (-1: a step
    // that cannot be counted).
    struct Progress {
        QString text;
        int permille = -1;
        bool operator==(const Progress &) const = default;
    };
    // A transfer began (`cancellation`, when it can be cancelled, with its first progress) or ended.
    void begin(const std::optional<Progress> &progress, const CancellationToken &cancellation);
    void end();
    bool isRunning() const { return m_running; }
    // Only while a cancellable transfer runs.
    void setProgress(const Progress &progress);
    const std::optional<Progress> &progress() const { return m_progress; }
    void cancel();

Q_SIGNALS:
    void kept();
    void runningChanged(bool running);
    void progressChanged();

private:
    bool m_running = false;
    std::optional<Progress> m_progress;
    CancellationToken m_cancellation;
    QList<Outcome> m_kept;
    QPointer<QObject> m_screen;
};
