#pragma once

#include "Services/Shell/CommandBarPanel.h"
#include "Services/Shell/CommandBarPanelFactory.h"

#include <functional>
#include <memory>

// Makes panels that only remember whether they are shown, and counts what happened to them.
// Header-only: tests that include it link vc_services anyway.
class FakeCommandBarPanelFactory final : public CommandBarPanelFactory {
public:
    struct Counts {
        int made = 0;
        int presented = 0;
        int closed = 0;
        int destroyed = 0;
    };

    class Panel final : public CommandBarPanel {
    public:
        Panel(Counts &counts, std::function<void()> onClose) : m_counts(counts), m_onClose(std::move(onClose))
        {
        }
        ~Panel() override { ++m_counts.destroyed; }
        void present() override
        {
            ++m_counts.presented;
            m_visible = true;
        }
        void close() override
        {
            ++m_counts.closed;
            m_visible = false;
            if (m_onClose)
                m_onClose();
        }
        bool isVisible() const override { return m_visible; }
        // The user closed the window some other way (its close button).
        void hideBehindTheStatesBack() { m_visible = false; }

    private:
        Counts &m_counts;
        std::function<void()> m_onClose;
        bool m_visible = false;
    };

    Counts counts;
    // Run whenever a panel closes (to model a window system that reports the lost focus then).
    std::function<void()> onPanelClose;

    std::unique_ptr<CommandBarPanel> makePanel(AppState &) override
    {
        ++counts.made;
        return std::make_unique<Panel>(counts, onPanelClose);
    }
};
