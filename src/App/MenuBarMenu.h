#pragma once

#include <QMenu>

class MenuBarMenuModel;

// The tray icon's menu drawn from MenuBarMenuModel: one QAction per entry (objectName = the
// entry's id), symbols tinted for the menu's palette, key equivalents shown. It is built again
// when it opens, with the pinned prompts read anew, and one event-loop turn after the model
// changed (never from inside the action that changed it).
class MenuBarMenu final : public QMenu {
    Q_OBJECT

public:
    explicit MenuBarMenu(MenuBarMenuModel &model, QWidget *parent = nullptr);

    void rebuild();
    // The action of the entry with this id, or null.
    QAction *entryAction(const QString &id) const;

private:
    void scheduleRebuild();

    MenuBarMenuModel &m_model;
    bool m_rebuildScheduled = false;
};
