#include "App/DesktopCommandBarPanelFactory.h"

#include "App/CommandBarPanelWindow.h"
#include "Services/Shell/CommandBarPanel.h"
#include "Utilities/AppLog.h"
#include "Views/CommandBar/CommandBarView.h"

#include <QPointer>

namespace {

// The navigation state's handle on one window. The window may be closed from within one of its
// own handlers (a dialog raised by a run takes the keyboard), so it is only ever deleted later.
class DesktopCommandBarPanel final : public CommandBarPanel {
public:
    explicit DesktopCommandBarPanel(CommandBarPanelWindow *window) : m_window(window) {}

    ~DesktopCommandBarPanel() override
    {
        if (m_window) {
            m_window->hide();
            m_window->deleteLater();
        }
    }

    void present() override
    {
        if (!m_window)
            return;
        m_window->present();
    }

    void close() override
    {
        if (m_window)
            m_window->hide();
    }

    bool isVisible() const override { return m_window && m_window->isVisible(); }

private:
    QPointer<CommandBarPanelWindow> m_window;
};

} // namespace

DesktopCommandBarPanelFactory::DesktopCommandBarPanelFactory(ContentMaker makeContent)
{
    setContentMaker(std::move(makeContent));
}

void DesktopCommandBarPanelFactory::setContentMaker(ContentMaker makeContent)
{
    m_makeContent = std::move(makeContent);
}

std::unique_ptr<CommandBarPanel> DesktopCommandBarPanelFactory::makePanel(AppState &state)
{
    // As for the prompt sidebar: without its content the command bar does not open at all.
    if (!m_makeContent) {
        AppLog::fault(AppLog::shell(), "The command bar has no content to show; it stays closed");
        return nullptr;
    }
    auto *window = new CommandBarPanelWindow(state);
    window->setContent(m_makeContent(state, window));
    if (auto *bar = qobject_cast<CommandBarView *>(window->content()))
        QObject::connect(bar, &CommandBarView::keyboardWanted, window, &CommandBarPanelWindow::takeKeyboard);
    window->place();
    return std::make_unique<DesktopCommandBarPanel>(window);
}
