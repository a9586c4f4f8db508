#pragma once

#include "Views/Settings/SettingsTab.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class SegmentedPicker;
class SettingsViewModel;

// The settings screen: the chosen tab's page, scrolling, with the page title and the tab picker
// at its top, and the outcome alert. Shown in the settings window and in the main window's
// settings section; each shows a fresh one. The list of projects to export is read again each
// time the screen is shown.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    // Builds the content of one tab's page (the Shortcuts tab comes from outside).
    using PageFactory = std::function<QWidget *(QWidget *parent)>;
    static constexpr int minifiedTitleLeadingPadding = 52;

    // Takes `model` over. `shortcutsPage` may be empty: the Shortcuts page then holds only its title.
    SettingsView(SettingsViewModel *model, bool navigationSidebarMinified, PageFactory shortcutsPage,
                 QWidget *parent = nullptr);
    ~SettingsView() override;

    SettingsViewModel &model() const { return *m_model; }
    // The shown page (a scroll area) and its tab picker; both are replaced when the tab changes.
    QScrollArea *page() const { return m_page; }
    SegmentedPicker *picker() const { return m_picker; }
    QMessageBox *alertBox() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showTab(SettingsTab tab);
    QWidget *makeContent(SettingsTab tab, QWidget *parent);
    void refreshAlert();

    SettingsViewModel *m_model;
    bool m_minified;
    PageFactory m_shortcutsPage;
    QVBoxLayout *m_layout = nullptr;
    QScrollArea *m_page = nullptr;
    SegmentedPicker *m_picker = nullptr;
    QPointer<QMessageBox> m_alert;
    QUuid m_shownAlert;
};
