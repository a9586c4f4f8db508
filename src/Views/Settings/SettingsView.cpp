/*
 * Builds the settings screen around a view model it owns and redraws itself from that model's
 * signals. Picker clicks and shortcuts only set the model's tab; selectedTabChanged then brings
 * the flow back to showTab, which replaces the whole scrolling page, picker included. Outcomes
 * take a similar path: exportAlertChanged leads to refreshAlert, which opens, refills or closes
 * one message box, and closing that box by hand dismisses the outcome in the model. Pages hold
 * references to the model, so it has to live as long as they do.
 */
#include "Views/Settings/SettingsView.h"

#include "Views/Controls/SegmentedPicker.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Presenters/FocusReturn.h"
#include "Views/Presenters/MessageBoxText.h"
#include "Views/Settings/GeneralSettingsPage.h"
#include "Views/Settings/SettingsViewModel.h"
#include "Views/Settings/StorageSettingsPage.h"
#include "Views/Settings/TransferSettingsPage.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int pickerWidth = 360;

// In allCases order, which the picker's indexes rely on when they are turned back into tabs.
QStringList tabTitles()
{
    QStringList titles;
    for (const SettingsTab tab : allCases<SettingsTab>())
        titles << title(tab);
    return titles;
}

} // namespace

SettingsView::SettingsView(SettingsViewModel *model, bool navigationSidebarMinified,
                           PageFactory shortcutsPage, QWidget *parent)
    : QWidget(parent), m_model(model), m_minified(navigationSidebarMinified),
      m_shortcutsPage(std::move(shortcutsPage))
{
    setObjectName(QStringLiteral("SettingsView"));
    // As a child of the view, the model is deleted with it and stays valid for the pages built on
    // it.
    m_model->setParent(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // Ctrl+1 … Ctrl+4 choose a tab from anywhere on the screen.
    const QList<SettingsTab> tabs = allCases<SettingsTab>();
    for (int index = 0; index < tabs.size(); ++index) {
        // The digit key codes are consecutive: index 0 gives Ctrl+1 and index 3 gives Ctrl+4.
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index)), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, tab = tabs.at(index)] { m_model->setSelectedTab(tab); });
    }
    connect(m_model, &SettingsViewModel::selectedTabChanged, this, &SettingsView::showTab);
    connect(m_model, &SettingsViewModel::exportAlertChanged, this, &SettingsView::refreshAlert);
    connect(m_model, &SettingsViewModel::transferRunningChanged, this, [this](bool running) {
        if (running)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
    });
    // No change signal has been emitted for the starting tab, so the first page is built directly.
    showTab(m_model->selectedTab());
}

SettingsView::~SettingsView() = default;

QMessageBox *SettingsView::alertBox() const
{
    return m_alert;
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->reloadExportProjects();
    // What transfers started from a settings screen closed since then came to.
    m_model->showKeptOutcomes();
}

void SettingsView::showTab(SettingsTab tab)
{
    // Read before the old page is hidden, because hiding it takes the focus from its picker.
    const bool pickerHadFocus = m_picker && m_picker->hasFocus();
    if (m_page) {
        // The old picker may be the one reporting this change: it goes once its signal is done.
        m_page->hide();
        m_layout->removeWidget(m_page);
        m_page->deleteLater();
    }

    m_page = new QScrollArea(this);
    m_page->setObjectName(QStringLiteral("settings-page-") + rawValue(tab));
    m_page->setFrameShape(QFrame::NoFrame);
    // The page is no stop for Tab; its controls are, and it scrolls to each of them.
    m_page->setFocusPolicy(Qt::NoFocus);
    FocusVisibility::keepInView(m_page);
    m_page->setWidgetResizable(true);
    m_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_page->viewport()->setAutoFillBackground(false);
    Accessibility::setLabel(m_page, pageTitle(tab));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settings-page-content"));
    content->setAutoFillBackground(false);
    auto *stack = new QVBoxLayout(content);
    // The minified sidebar gets a smaller top margin, 10 instead of 24, and the title below is
    // indented by 52.
    stack->setContentsMargins(28, m_minified ? 10 : 24, 28, 24);
    stack->setSpacing(18);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(m_minified ? minifiedTitleLeadingPadding : 0, 0, 0, 0);
    header->setSpacing(16);
    auto *titleLabel = new ThemedLabel(pageTitle(tab), ThemeColor::label, content);
    titleLabel->setObjectName(QStringLiteral("settings-page-title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(Theme::font(TextStyle::headline));
    Accessibility::setHeading(titleLabel, pageTitle(tab));
    header->addWidget(titleLabel);
    header->addStretch(1);
    m_picker = new SegmentedPicker(tabTitles(), content);
    m_picker->setObjectName(QStringLiteral("settings-section-picker"));
    m_picker->setFixedWidth(pickerWidth);
    Accessibility::setLabel(m_picker, QStringLiteral("Settings section"));
    // Set before activated is connected, so choosing the initial segment cannot come back as a
    // user's choice.
    m_picker->setCurrentIndex(int(allCases<SettingsTab>().indexOf(tab)));
    connect(m_picker, &SegmentedPicker::activated, this,
            [this](int index) { m_model->setSelectedTab(allCases<SettingsTab>().at(index)); });
    header->addWidget(m_picker, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    if (QWidget *tabContent = makeContent(tab, content))
        stack->addWidget(tabContent);
    // Takes the spare height, so a short page stays at the top.
    stack->addStretch(1);

    m_page->setWidget(content);
    m_layout->addWidget(m_page);
    // Added to a shown screen: shown now, not on a later turn of the event loop.
    m_page->show();
    // Keyboard focus moves to the replacement picker, so the user can go on switching tabs from
    // it.
    if (pickerHadFocus)
        m_picker->setFocus(Qt::OtherFocusReason);
}

QWidget *SettingsView::makeContent(SettingsTab tab, QWidget *parent)
{
    switch (tab) {
    case SettingsTab::general:
        return new GeneralSettingsPage(*m_model, parent);
    case SettingsTab::shortcuts:
        // Calling an empty std::function would throw, so it is tested first; on null, showTab adds
        // nothing below the header.
        return m_shortcutsPage ? m_shortcutsPage(parent) : nullptr;
    case SettingsTab::storage:
        return new StorageSettingsPage(*m_model, parent);
    case SettingsTab::transfer:
        return new TransferSettingsPage(*m_model, parent);
    }
    return nullptr;
}

void SettingsView::refreshAlert()
{
    const std::optional<ExportAlert> &alert = m_model->exportAlert();
    if (!alert) {
        if (m_alert) {
            QMessageBox *box = m_alert;
            // Disconnected before close(), which emits finished: the handler would otherwise run
            // for an alert the model has already cleared.
            box->disconnect(this);
            m_alert = nullptr;
            box->close();
            box->deleteLater();
        }
        m_shownAlert = QUuid();
        return;
    }
    // A new outcome while one is shown takes its place in the same box.
    if (!m_alert) {
        auto *box = new QMessageBox(this);
        box->setObjectName(QStringLiteral("settings-alert"));
        box->setStandardButtons(QMessageBox::Ok);
        box->setWindowModality(Qt::WindowModal);
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (box != m_alert)
                return;
            // m_alert is emptied before dismissAlert below, because that call can re-enter
            // refreshAlert with the next waiting outcome, which then gets a new box instead of the
            // one being closed.
            box->disconnect(this);
            m_alert = nullptr;
            box->deleteLater();
            // Only the outcome this box showed is cleared; a newer one stays.
            if (m_model->exportAlert() && m_model->exportAlert()->id == m_shownAlert)
                m_model->dismissAlert();
        });
        m_alert = box;
        FocusReturn::whenClosed(box);
        FocusReturn::openWhenBack(box);
    }
    // Updated together with the text, so the finished handler compares against the outcome now in
    // the box.
    m_shownAlert = alert->id;
    m_alert->setIcon(alert->failure ? QMessageBox::Warning : QMessageBox::Information);
    m_alert->setWindowTitle(alert->title);
    MessageBoxText::set(*m_alert, alert->title, alert->message);
}
