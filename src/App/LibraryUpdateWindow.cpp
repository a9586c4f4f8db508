/*
 * Lays out a small dialog with a busy bar and runs the wait loop that shows it during long work.
 * The loop polls on the calling thread, creates the window only when the work proves slow, and
 * processes events between polls so that it can paint. The window is destroyed when the wait
 * returns.
 */
#include "App/LibraryUpdateWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <memory>

LibraryUpdateWindow::LibraryUpdateWindow(const QString &displayName, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("libraryUpdateWindow"));
    setWindowTitle(displayName);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 20, 24, 20);
    stack->setSpacing(10);
    auto *title = new QLabel(titleText(), this);
    title->setObjectName(QStringLiteral("libraryUpdateTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    stack->addWidget(title);
    auto *detail = new QLabel(detailText(displayName), this);
    detail->setObjectName(QStringLiteral("libraryUpdateDetail"));
    detail->setWordWrap(true);
    // Keeps a display name with markup characters from being read as rich text.
    detail->setTextFormat(Qt::PlainText);
    stack->addWidget(detail);
    auto *busy = new QProgressBar(this);
    // A range of 0 to 0 makes the bar show a busy animation instead of a percentage, as no
    // progress figure is available here.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setAccessibleName(titleText());
    stack->addWidget(busy);
    setFixedWidth(420);
}

QString LibraryUpdateWindow::titleText()
{
    return QStringLiteral("Updating your library…");
}

QString LibraryUpdateWindow::detailText(const QString &displayName)
{
    return displayName + QStringLiteral(" is bringing your library up to date for this version. This "
                                        "happens once and can take a minute for a large library.");
}

void LibraryUpdateWindow::waitShowing(const std::function<bool(std::chrono::milliseconds)> &ended,
                                      const std::function<bool()> &updating, const QString &displayName,
                                      std::chrono::milliseconds delay)
{
    constexpr std::chrono::milliseconds step(20);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<LibraryUpdateWindow> window;
    // The loop has no pause of its own: it hands the 20 ms step to ended(), and a callback that
    // returned false at once would make it spin.
    while (!ended(step)) {
        // With a delay of 500 ms, work that ends after 300 ms shows no window. Once made, the
        // window stays until the end, even if updating() turns false.
        if (!window && clock.elapsed() >= delay.count() && updating()) {
            window = std::make_unique<LibraryUpdateWindow>(displayName);
            window->show();
        }
        if (window)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::ExcludeSocketNotifiers);
    }
}
