#pragma once

#include <QMenu>

class TrayMenuModel;

// The tray icon's menu drawn from TrayMenuModel: one QAction per entry (objectName = the
// entry's id), symbols tinted for the menu's palette, key equivalents shown. It is built again
// when it opens, with the pinned prompts read anew, and one event-loop turn after the model
// changed (never from inside the action that changed it). New queue counts alone only set the
// queue line's text, at once: tray hosts read the menu over the bus while it is closed.
class TrayMenu final : public QMenu {
    Q_OBJECT

public:
    explicit TrayMenu(TrayMenuModel &model, QWidget *parent = nullptr);

    void rebuild();
    // The action of the entry with this id, or null.
    QAction *entryAction(const QString &id) const;

private:
    void scheduleRebuild();
    void updateQueueText();

    TrayMenuModel &m_model;
    bool m_rebuildScheduled = false;
};
