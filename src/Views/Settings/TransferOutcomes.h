#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// How the Transfer tab's exports and imports ended when the settings screen that started them was
// closed first: the screen goes with its window, so the end is kept here, where the next settings
// screen finds it. One lives as long as the main window's parts. GUI thread only.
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

Q_SIGNALS:
    void kept();

private:
    QList<Outcome> m_kept;
    QPointer<QObject> m_screen;
};
