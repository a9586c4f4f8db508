#include "App/DesktopPromptSidebarWindowManager.h"

#include "App/PromptSidebarPanel.h"
#include "App/linux/X11KeyboardHandOff.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/PanelPlacement.h"
#include "Utilities/AppLog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

DesktopPromptSidebarWindowManager::DesktopPromptSidebarWindowManager(SettingsService &settings,
                                                                     ContentMaker makeContent)
    : m_settings(settings)
{
    setContentMaker(std::move(makeContent));
}

void DesktopPromptSidebarWindowManager::setContentMaker(ContentMaker makeContent)
{
    m_makeContent = std::move(makeContent);
}

void DesktopPromptSidebarWindowManager::releasePanel()
{
    m_keyboard.reset();
    m_window.reset();
}

DesktopPromptSidebarWindowManager::~DesktopPromptSidebarWindowManager()
{
    // The hand-off watches the panel's window: it goes first.
    m_keyboard.reset();
}

void DesktopPromptSidebarWindowManager::show()
{
    if (!m_window)
        makePanel();
    if (!m_window)
        return;
    positionPanel();
    m_window->show();
    m_window->raise();
    m_settings.set(&AppSettings::isPromptSidebarOpen, true);
}

void DesktopPromptSidebarWindowManager::hide()
{
    m_keyboard.reset();
    if (m_window)
        m_window->hide();
    m_settings.set(&AppSettings::isPromptSidebarOpen, false);
}

void DesktopPromptSidebarWindowManager::focusPanel()
{
    if (!m_window || !m_window->isVisible())
        return;
    // The content hands the focus on to its search field. As for the command bar, the keys typed
    // right after the hot key are held until the window has the keyboard, then given to it in order.
    if (QWidget *content = m_window->content())
        content->setFocus(Qt::ShortcutFocusReason);
    m_keyboard.reset();
    m_keyboard = X11KeyboardHandOff::begin(m_window->windowHandle());
    // Answered too late, the hot key's keys went on where the user typed: the next ones stay there.
    if (m_keyboard && m_keyboard->pressLetGo())
        return;
    m_window->activateWindow();
}

void DesktopPromptSidebarWindowManager::positionPanel()
{
    if (!m_window)
        return;
    QScreen *screen = nullptr;
    if (QWidget *active = QApplication::activeWindow())
        screen = active->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_window->setGeometry(PanelPlacement::promptSidebarFrame(screen->availableGeometry(),
                                                             m_settings.settings().promptSidebarEdge));
}

void DesktopPromptSidebarWindowManager::makePanel()
{
    // The composition root hands the content in before anything can open the sidebar; an empty
    // panel would hide that slip, so the sidebar stays closed and says why.
    if (!m_makeContent) {
        AppLog::fault(AppLog::shell(), "The prompt sidebar has no content to show; it stays closed");
        return;
    }
    m_window = std::make_unique<PromptSidebarPanel>(nullptr);
    m_window->setContent(m_makeContent(m_window.get()));
}
