#pragma once

#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <optional>

class AccessibilityAnnouncer;
class ActivityIndicator;
class CopyFeedbackButton;
class Motion;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The red Stop button of the running row: "stop.fill" and "Stop" in white on red, radius 6.
class StopRunButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    explicit StopRunButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// While runs are followed: a small spinner ("Running prompt"), "Running…" and Stop, leading.
class RunningStatusRow : public QWidget {
    Q_OBJECT

public:
    explicit RunningStatusRow(QWidget *parent = nullptr);

    StopRunButton *stopButton() const { return m_stop; }
    ActivityIndicator *spinner() const { return m_spinner; }

Q_SIGNALS:
    void stopRequested();

private:
    ActivityIndicator *m_spinner;
    StopRunButton *m_stop;
};

// The last successful output: "Output" with a copy button over the monospaced, selectable text,
// at most 300 high (it scrolls beyond), on a faint rounded panel.
class InlineOutputCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumTextHeight = 300;

    InlineOutputCard(AccessibilityAnnouncer &announcer, const Motion *motion, QWidget *parent = nullptr);

    void setOutput(const QString &output);
    QString output() const { return m_output; }
    QPlainTextEdit *textView() const { return m_text; }
    CopyFeedbackButton *copyButton() const { return m_copy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    QString m_output;
    QPlainTextEdit *m_text;
    CopyFeedbackButton *m_copy;
};

// The last failure: "Error" over the message in red monospace on a faint red panel; not
// selectable. A refusal for want of an AI profile also offers "Open AI Profiles".
class InlineErrorCard : public QWidget {
    Q_OBJECT

public:
    explicit InlineErrorCard(QWidget *parent = nullptr);

    void setError(const QString &error, bool offersAIProfiles = false);
    QLabel *messageLabel() const { return m_message; }
    QPushButton *aiProfilesButton() const { return m_aiProfiles; }

Q_SIGNALS:
    void aiProfilesRequested();

private:
    QLabel *m_message;
    QPushButton *m_aiProfiles;
};
