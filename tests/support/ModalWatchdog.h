#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Fails the running test at once when a modal window opens that the test does not expect (Qt's own
// warning from a file dialog, a question nobody answers), and closes it: such a window waits for an
// answer no test gives, inside the call that opened it, until the test program's time-out. The
// failure names the window and what it says. Watches the whole application while it lives.
class ModalWatchdog final : public QObject {
public:
    // Whether a modal window that opens is one the test drives.
    using Expected = std::function<bool(const QWidget &modal)>;

    explicit ModalWatchdog(Expected expected);
    ~ModalWatchdog() override;

    // The text of what the last unexpected window said, empty when none opened.
    const QString &lastReport() const { return m_lastReport; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Expected m_expected;
    QString m_lastReport;
};
