#pragma once

#include <QWidget>

#include <optional>

class AccessibilityAnnouncer;
class CopyFeedbackButton;
class ElidedLabel;
class Motion;

// A labelled value of the run summary, with a copy button when there is a non-blank value to copy
// (copied as given, untrimmed). A value to copy is cut in the middle when too long; any other wraps.
class RunMetricTile : public QWidget {
    Q_OBJECT

public:
    RunMetricTile(const QString &title, const QString &value, const std::optional<QString> &copyValue,
                  AccessibilityAnnouncer &announcer, const Motion *motion = nullptr,
                  QWidget *parent = nullptr);

    ElidedLabel *valueLabel() const { return m_value; }
    CopyFeedbackButton *copyButton() const { return m_copyButton; }
    static bool showsCopyButton(const std::optional<QString> &copyValue);

private:
    ElidedLabel *m_value = nullptr;
    CopyFeedbackButton *m_copyButton = nullptr;
};
