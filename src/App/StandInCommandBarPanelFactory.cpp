/*
 * Builds a plain tool window that stays on top and wraps it in the panel interface. Each
 * makePanel() call returns a new panel with one window of its own, sized and centred at once but
 * hidden until present(). Closing destroys the window, and the panel's calls then do nothing.
 */
#include "App/StandInCommandBarPanelFactory.h"

#include "Services/CommandBarPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

class StandInCommandBarPanel final : public CommandBarPanel {
public:
    StandInCommandBarPanel() : m_window(new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint))
    {
        // Closing, by close() or by the user, also has the window deleted; m_window then turns
        // null, which is why later uses test it first.
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->setWindowTitle(StandInCommandBarPanelFactory::title());
        m_window->resize(StandInCommandBarPanelFactory::contentSize());
        // Centred on the screen under the mouse.
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        // screenAt() gives null when the pointer lies on no screen.
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            m_window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_window->size(),
                                                      screen->availableGeometry()));
    }

    ~StandInCommandBarPanel() override
    {
        if (m_window)
            m_window->deleteLater();
    }

    void present() override
    {
        if (!m_window)
            return;
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }

    void close() override
    {
        if (m_window)
            m_window->close();
    }

    bool isVisible() const override { return m_window && m_window->isVisible(); }

private:
    QPointer<QWidget> m_window;
};

} // namespace

std::unique_ptr<CommandBarPanel> StandInCommandBarPanelFactory::makePanel(AppState &)
{
    return std::make_unique<StandInCommandBarPanel>();
}
