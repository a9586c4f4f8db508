#pragma once

#include "Models/AppShortcutID.h"

#include <QWidget>

#include <functional>

class AccessibilityAnnouncer;
class GlobalHotKey;
class QAbstractButton;
class QLabel;
class ShortcutRecorderButton;
class ShortcutSettingsViewModel;

// The Shortcuts page's group "Global Shortcuts": one row per global shortcut (its title and
// summary, the recorder, a restore button, a red line for a conflict or a hot key the desktop
// would not give us), dividers between rows, and "Restore Defaults". The settings window puts it
// under its page header. Everything shown comes from the view model and follows its changes.
class ShortcutSettingsPage : public QWidget {
    Q_OBJECT

public:
    // The parts of one row, for the window's keyboard order and for tests.
    struct Row {
        AppShortcutID id;
        ShortcutRecorderButton *recorder = nullptr;
        QAbstractButton *restoreButton = nullptr;
        QLabel *conflictLine = nullptr;
        QLabel *problemLine = nullptr;
    };

    // `model`, `hotKeys` and `announcer` must outlive the page; `beep` sounds a refused key. A row's
    // red line is also its recorder's description, and is announced when it appears or changes.
    ShortcutSettingsPage(ShortcutSettingsViewModel &model, GlobalHotKey &hotKeys,
                         AccessibilityAnnouncer &announcer, std::function<void()> beep,
                         QWidget *parent = nullptr);
    ~ShortcutSettingsPage() override;

    const QList<Row> &rows() const { return m_rows; }
    QAbstractButton *restoreAllButton() const { return m_restoreAll; }

private:
    QWidget *makeRow(AppShortcutID id, GlobalHotKey *hotKeys, const std::function<void()> &beep,
                     QWidget *parent);
    void refresh();

    ShortcutSettingsViewModel &m_model;
    AccessibilityAnnouncer &m_announcer;
    QList<Row> m_rows;
    QAbstractButton *m_restoreAll = nullptr;
};
