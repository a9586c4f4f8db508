/*
 * Builds the export, run history and import groups and a progress row, and mirrors the model's
 * transfer state in them. A click notes its button in m_startedBy and calls the model; the model's
 * signals then lead to showRunning() and showProgress(), which switch the buttons and the row. The
 * keyboard focus is handed from the starting button to Cancel and back. That handover needs
 * progress to be reported before the running state when a transfer begins and after it when it
 * ends, the order in which TransferOutcomes emits its signals.
 */
#include "Views/Settings/TransferSettingsPage.h"

#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsRows.h"
#include "Views/Settings/SettingsViewModel.h"
#include "Views/Settings/TransferActionRow.h"
#include "Views/Style/Accessibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

TransferSettingsPage::TransferSettingsPage(SettingsViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("TransferSettingsPage"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    auto *exportGroup = new SettingsGroup(
        QStringLiteral("Export"),
        QStringLiteral("Select one project or all projects, then save a ZIP package."), this);
    QWidget *box = exportGroup->box();
    auto *chooser = new QVBoxLayout;
    chooser->setSpacing(6);
    QLabel *caption =
        SettingsRows::label(QStringLiteral("Project"), TextStyle::caption, ThemeColor::secondaryLabel, box);
    chooser->addWidget(caption);
    m_picker = new QComboBox(box);
    m_picker->setObjectName(QStringLiteral("export-project-picker"));
    // The picker widens when showProjects() adds a longer name; the 220 pixels below are its lower
    // bound.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->setMinimumWidth(220);
    caption->setBuddy(m_picker);
    Accessibility::setLabel(m_picker, QStringLiteral("Project"));
    Accessibility::setRole(m_picker, QAccessible::ComboBox);
    // QComboBox emits activated only when the user picks an item, so showChoice() setting the
    // index does not come back here. The item's data carries the id, which makes the handler
    // independent of the order of the items.
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { m_model.setSelectedExportProjectID(m_picker->itemData(index).toUuid()); });
    chooser->addWidget(m_picker, 0, Qt::AlignLeft);
    exportGroup->content()->addLayout(chooser);

    const QString snippetsHelp =
        QStringLiteral("Include reusable global snippets in exported project packages.");
    m_snippets = new QCheckBox(QStringLiteral("Include global snippets"), box);
    m_snippets->setToolTip(snippetsHelp);
    Accessibility::setHint(m_snippets, snippetsHelp);
    // Set before the connection below, so taking over the model's value does not write it back.
    m_snippets->setChecked(m_model.includeSnippetsInExport());
    connect(m_snippets, &QCheckBox::toggled, this,
            [this](bool on) { m_model.setIncludeSnippetsInExport(on); });
    exportGroup->content()->addWidget(m_snippets);

    auto *packageRow = new TransferActionRow(
        QStringLiteral("shippingbox"), QStringLiteral("Project Package"),
        QStringLiteral(
            "Includes prompts, associated AI profiles, folder triggers, attached files, and optionally "
            "global snippets."),
        QStringLiteral("&Export Package"), box);
    m_export = packageRow->button();
    connect(m_export, &QPushButton::clicked, this, [this] {
        // Noted before the call, since the transfer may begin and its progress be shown before the
        // call returns.
        m_startedBy = m_export;
        m_model.exportSelectedProject();
    });
    exportGroup->content()->addWidget(packageRow);
    stack->addWidget(exportGroup);

    auto *historyGroup = new SettingsGroup(
        QStringLiteral("Run History"), QStringLiteral("Save a CSV copy of the stored run history."), this);
    auto *historyRow = new TransferActionRow(
        QStringLiteral("tablecells"), QStringLiteral("Run History CSV"),
        QStringLiteral(
            "Exports run history fields including prompts, inputs, outputs, timing, token usage, cost, and "
            "chaining metadata."),
        QStringLiteral("Export Run &History"), historyGroup->box());
    m_runHistory = historyRow->button();
    connect(m_runHistory, &QPushButton::clicked, this, [this] {
        m_startedBy = m_runHistory;
        m_model.exportRunHistoryCSV();
    });
    historyGroup->content()->addWidget(historyRow);
    stack->addWidget(historyGroup);

    auto *importGroup = new SettingsGroup(
        QStringLiteral("Import"),
        QStringLiteral(
            "Imported projects are added as new projects. Folder triggers are imported disabled so they "
            "never start running unexpectedly."),
        this);
    auto *importRow = new TransferActionRow(
        QStringLiteral("square.and.arrow.down"), QStringLiteral("Import Package"),
        QStringLiteral(
            "Choose a ZIP package exported from Vellumcraft. The import completes fully or leaves your "
            "library unchanged."),
        QStringLiteral("&Import Package"), importGroup->box());
    m_import = importRow->button();
    connect(m_import, &QPushButton::clicked, this, [this] {
        m_startedBy = m_import;
        m_model.importPackage();
    });
    importGroup->content()->addWidget(importRow);
    stack->addWidget(importGroup);

    // Shown only while a package is written or read.
    m_progressRow = new QWidget(this);
    m_progressRow->setObjectName(QStringLiteral("transfer-progress"));
    auto *progressLine = new QHBoxLayout(m_progressRow);
    progressLine->setContentsMargins(0, 0, 0, 0);
    progressLine->setSpacing(12);
    auto *progressColumn = new QVBoxLayout;
    progressColumn->setSpacing(4);
    m_progressText =
        SettingsRows::label(QString(), TextStyle::caption, ThemeColor::secondaryLabel, m_progressRow);
    progressColumn->addWidget(m_progressText);
    m_progressBar = new QProgressBar(m_progressRow);
    m_progressBar->setTextVisible(false);
    // Counts in thousandths like the model's permille, so 425 fills 42.5 percent of the bar.
    m_progressBar->setRange(0, 1000);
    Accessibility::setLabel(m_progressBar, QStringLiteral("Transfer progress"));
    progressColumn->addWidget(m_progressBar);
    progressLine->addLayout(progressColumn, 1);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), m_progressRow);
    m_cancel->setObjectName(QStringLiteral("transfer-cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.cancelTransfer(); });
    progressLine->addWidget(m_cancel, 0, Qt::AlignBottom);
    // Last in the stack, below all groups, so it can appear outside the visible part of a scrolled
    // page; bringProgressIntoView() deals with that.
    stack->addWidget(m_progressRow);

    connect(&m_model, &SettingsViewModel::exportProjectsChanged, this, &TransferSettingsPage::showProjects);
    connect(&m_model, &SettingsViewModel::selectedExportProjectIDChanged, this,
            &TransferSettingsPage::showChoice);
    connect(&m_model, &SettingsViewModel::includeSnippetsInExportChanged, this, [this](bool include) {
        // Without the blocker setChecked() would emit toggled and send the value straight back to
        // the model.
        const QSignalBlocker blocker(m_snippets);
        m_snippets->setChecked(include);
    });
    connect(&m_model, &SettingsViewModel::transferRunningChanged, this, &TransferSettingsPage::showRunning);
    connect(&m_model, &SettingsViewModel::transferProgressChanged, this, &TransferSettingsPage::showProgress);
    showProjects();
    // A transfer may already be running when the page is built, so its state is read once here;
    // the signals report only later changes. The call of showProgress() also hides the row when
    // there is nothing to show.
    showRunning(m_model.isTransferRunning());
    showProgress();
}

// Shows, updates or hides the progress row after the model's optional progress. The focus is read
// before any visibility changes, because hiding the row makes Qt take the focus away from Cancel.
void TransferSettingsPage::showProgress()
{
    const std::optional<SettingsViewModel::TransferProgress> &progress = m_model.transferProgress();
    const bool shown = progress.has_value();
    // The button that started it is about to be turned off: the keyboard goes on to the button
    // that stops it, and back to the action once it has ended.
    QWidget *focused = window()->focusWidget();
    // The window's focus widget is compared instead of asking hasFocus(), as a window remembers it
    // even while another one, such as a file dialog, is active.
    const bool onAction = focused == m_export || focused == m_import;
    const bool onCancel = focused == m_cancel;
    // isHidden() is the row's own flag. isVisible() would also be false while the page itself is
    // not shown, and each progress step would then count as a first appearance. It has to be read
    // before setVisible() changes it.
    const bool appearing = shown && m_progressRow->isHidden();
    m_progressRow->setVisible(shown);
    if (!shown) {
        // The focus goes back only if it was still on Cancel, so a user who moved on is left
        // alone. There is no button to return to when the transfer was not started from this page,
        // and a disabled one could not take the focus.
        if (onCancel && m_startedBy && m_startedBy->isEnabled())
            m_startedBy->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_progressText->setText(progress->text);
    // A busy bar when the step cannot be counted.
    m_progressBar->setRange(0, progress->permille < 0 ? 0 : 1000);
    // A step with permille -1 gives the range 0 to 0, which Qt draws as a busy bar, and the value
    // 0; a step with 250 gives the range 0 to 1000 and the value 250.
    m_progressBar->setValue(std::max(progress->permille, 0));
    // The bar's own text is turned off, so the step's text is handed over as its accessible value.
    Accessibility::setValue(m_progressBar, progress->text);
    // Only on the first step: scrolling on each one would pull the page back from wherever the
    // user has gone meanwhile.
    if (appearing)
        bringProgressIntoView();
    // Comes after the row is shown, since a hidden Cancel could not take the focus at once.
    if (onAction)
        m_cancel->setFocus(Qt::OtherFocusReason);
}

void TransferSettingsPage::bringProgressIntoView()
{
    QScrollArea *area = nullptr;
    // Climbs to the nearest scroll area above the page; the cast gives null for other widgets,
    // which keeps the loop going until the parents run out.
    for (QWidget *above = parentWidget(); above && !area; above = above->parentWidget())
        area = qobject_cast<QScrollArea *>(above);
    // Without a scroll area, or with the row outside its content, there is nothing to scroll.
    if (!area || !area->widget() || !area->widget()->isAncestorOf(m_progressRow))
        return;
    // The row has only just been shown below the groups: its place is laid out now, from its own
    // layout up to the page's, so that the page scrolls to where it is rather than where it was.
    for (QWidget *level = m_progressRow; level && level != area->viewport(); level = level->parentWidget()) {
        if (QLayout *layout = level->layout())
            layout->activate();
    }
    // The two 8s are the margins in pixels kept between the row and the edge of the visible part.
    area->ensureWidgetVisible(m_progressRow, 8, 8);
}

void TransferSettingsPage::showProjects()
{
    {
        // clear() and the first addItem() move the current index; these passing states are kept
        // from listeners. The block ends with the brace, before showChoice() sets the real index.
        const QSignalBlocker blocker(m_picker);
        m_picker->clear();
        // This entry carries an id of its own, so choosing it takes the same path as choosing a
        // single project.
        m_picker->addItem(QStringLiteral("All Projects"), SettingsViewModel::everyProjectExportID());
        for (const Project &project : m_model.exportProjects())
            m_picker->addItem(SettingsViewModel::shownProjectName(project.name), project.id);
    }
    const bool any = !m_model.exportProjects().isEmpty();
    m_picker->setEnabled(any);
    // Uses the same two conditions as showRunning(), so the button comes out the same whichever of
    // the two signals arrives last.
    m_export->setEnabled(any && !m_model.isTransferRunning());
    showChoice();
}

void TransferSettingsPage::showChoice()
{
    // The selection is derived from the model's list and chosen id together, then looked up by
    // item data. showProjects() therefore refills the items before it calls this; findData() gives
    // -1 for an id that is not among them.
    const QUuid chosen =
        SettingsViewModel::pickerSelection(m_model.exportProjects(), m_model.selectedExportProjectID());
    {
        const QSignalBlocker blocker(m_picker);
        // No item matches when nothing can be chosen: the picker then shows none.
        m_picker->setCurrentIndex(m_model.exportProjects().isEmpty() ? -1 : m_picker->findData(chosen));
    }
    // Follows the index change, which the blocker kept silent, so that the choice passed on is the
    // final one.
    Accessibility::tellChoice(m_picker);
    Accessibility::setValue(m_picker, SettingsViewModel::pickerAccessibilityValue(
                                          m_model.exportProjects(), m_model.selectedExportProjectID()));
}

void TransferSettingsPage::showRunning(bool running)
{
    // While a package or the run history is written or read, no other transfer starts beside it.
    m_export->setEnabled(!running && !m_model.exportProjects().isEmpty());
    // Import and run history need no existing project, so they depend on the running state alone:
    // with an empty library they come back after a transfer while export stays off.
    m_import->setEnabled(!running);
    m_runHistory->setEnabled(!running);
}
