#pragma once

#include "Services/CommandBarPanelFactory.h"

#include <QSize>
#include <QString>

// Makes a plain window titled "Run a prompt" in place of the command bar, until the floating panel
// with the command-bar view exists.
class StandInCommandBarPanelFactory final : public CommandBarPanelFactory {
public:
    static QString title() { return QStringLiteral("Run a prompt"); }
    static QSize contentSize() { return {960, 600}; }

    std::unique_ptr<CommandBarPanel> makePanel(AppState &state) override;
};
