/*
 * Builds the page once, in the constructor, and from then on moves values two ways. A change by
 * the user goes from the control's signal to a setter of the model; settings come back through
 * show(), which runs once at the end of construction and again on settingsChanged, with the
 * controls' signals blocked so that the two ways never feed each other. The time-out field stands
 * apart: it is committed as text by commitTimeout(), and m_shownTimeout remembers the minutes last
 * written into it, so that both methods can tell the user's typing from the page's own text.
 */
#include "Views/Settings/GeneralSettingsPage.h"

#include "Views/Controls/PlainSymbolButton.h"
#include "Views/Controls/SegmentedPicker.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/SwitchButton.h"
#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsRows.h"
#include "Views/Settings/SettingsViewModel.h"
#include "Views/Style/Accessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// What one row of the Sounds group needs. The texts are plain character pointers so that the table
// below can be constexpr; they become QStrings when the row is built.
struct SoundRow {
    TriggerSound sound;
    const char *title;
    const char *description;
};

// The rows appear in this order. soundSwitch() and sampleButton() look a sound up with at(), which
// throws for one that has no row here, so a new TriggerSound needs an entry too.
constexpr SoundRow soundRows[] = {
    {TriggerSound::started, "Trigger started", "Plays when an automated trigger starts a run."},
    {TriggerSound::completed, "Trigger succeeded", "Plays when an automated trigger run succeeds."},
    {TriggerSound::errored, "Trigger error",
     "Plays when an automated trigger run fails, times out, or is skipped."},
};

} // namespace

GeneralSettingsPage::GeneralSettingsPage(SettingsViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("GeneralSettingsPage"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    auto *app = new SettingsGroup(
        QStringLiteral("App"),
        QStringLiteral(
            "Choose the app behaviors that affect the main window, sidebar, and system notifications."),
        this);
    // Creates the switches and the edge picker that show() uses without a null check, so it has to
    // run before the first show() below.
    buildAppGroup(app);
    stack->addWidget(app);

    auto *execution = new SettingsGroup(
        QStringLiteral("Execution"),
        QStringLiteral(
            "Set the shared limits used when prompts are queued and sent to CLI tools or API profiles."),
        this);
    QWidget *box = execution->box();
    QVBoxLayout *rows = execution->content();
    m_concurrency = SettingsRows::stepper(
        QStringLiteral("Concurrency: "), &AppSettings::globalConcurrency, m_model,
        QStringLiteral("Maximum number of prompt runs that may execute at the same time."), box);
    // Connected only once the stepper has its range: a spin box starts at 0, and setting a minimum
    // above that moves its value, which must not reach the model as a change by the user.
    connect(m_concurrency, &QSpinBox::valueChanged, this,
            [this](int value) { m_model.setGlobalConcurrency(value); });
    rows->addWidget(m_concurrency);
    m_runsPerMinute =
        SettingsRows::stepper(QStringLiteral("Max runs/minute: "), &AppSettings::maxRunsPerMinute, m_model,
                              QStringLiteral("Global rate limit for starting prompt runs."), box);
    connect(m_runsPerMinute, &QSpinBox::valueChanged, this,
            [this](int value) { m_model.setMaxRunsPerMinute(value); });
    rows->addWidget(m_runsPerMinute);

    // Used twice: as the end of the hint and as the caption under the field.
    const QString floors = SettingsViewModel::defaultTimeoutFloorsText();
    const QString timeoutHint =
        QStringLiteral("Maximum time a run may take before it times out by default. 1 minute to 12 hours. ") +
        floors;
    auto *timeoutRow = new QHBoxLayout;
    timeoutRow->setSpacing(8);
    QLabel *timeoutLabel =
        SettingsRows::label(QStringLiteral("Default timeout:"), TextStyle::body, ThemeColor::label, box);
    timeoutLabel->setToolTip(timeoutHint);
    // The field has no validator, so any text can be typed, and commitTimeout() must cope with
    // text that is no number.
    m_timeout = new QLineEdit(box);
    m_timeout->setObjectName(QStringLiteral("default-timeout-field"));
    m_timeout->setFixedWidth(56);
    m_timeout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_timeout->setToolTip(timeoutHint);
    Accessibility::setLabel(m_timeout, QStringLiteral("Default timeout in minutes"));
    Accessibility::setHint(m_timeout, timeoutHint);
    timeoutLabel->setBuddy(m_timeout);
    QLabel *minutes =
        SettingsRows::label(QStringLiteral("minutes"), TextStyle::body, ThemeColor::secondaryLabel, box);
    minutes->setToolTip(timeoutHint);
    // Return and leaving the field commit; a half-typed number stays as typed until then.
    connect(m_timeout, &QLineEdit::editingFinished, this, &GeneralSettingsPage::commitTimeout);
    timeoutRow->addWidget(timeoutLabel);
    timeoutRow->addWidget(m_timeout);
    timeoutRow->addWidget(minutes);
    timeoutRow->addStretch(1);
    // Under the field, not only in its hint: a value below a floor shows but is not what runs get.
    auto *timeoutBlock = new QVBoxLayout;
    timeoutBlock->setSpacing(4);
    timeoutBlock->addLayout(timeoutRow);
    m_timeoutFloors = SettingsRows::label(floors, TextStyle::caption, ThemeColor::secondaryLabel, box, true);
    m_timeoutFloors->setObjectName(QStringLiteral("default-timeout-floors"));
    timeoutBlock->addWidget(m_timeoutFloors);
    rows->addLayout(timeoutBlock);

    rows->addWidget(new SeparatorLine(Qt::Horizontal, box));

    m_chaining = SettingsRows::addSwitchRow(
        rows, box, QStringLiteral("Enable chained prompt execution"),
        QStringLiteral(
            "Allow prompts to start follow-up runs when their output includes an Vellumcraft run token."));
    // toggled fires for setChecked() as well as for a click, which is why show() has to block it.
    connect(m_chaining, &QAbstractButton::toggled, this,
            [this](bool on) { m_model.setChainedPromptExecutionEnabled(on); });
    // The stepper and its explanation share a widget of their own, so that show() can enable or
    // disable both with one call.
    m_depthBlock = new QWidget(box);
    auto *depthStack = new QVBoxLayout(m_depthBlock);
    depthStack->setContentsMargins(0, 0, 0, 0);
    depthStack->setSpacing(4);
    m_depth = SettingsRows::stepper(
        QStringLiteral("Maximum chain depth: "), &AppSettings::maximumChainDepth, m_model,
        QStringLiteral("Maximum number of chained follow-up runs that can be started from one root run."),
        m_depthBlock);
    connect(m_depth, &QSpinBox::valueChanged, this,
            [this](int value) { m_model.setMaximumChainDepth(value); });
    depthStack->addWidget(m_depth);
    depthStack->addWidget(
        SettingsRows::label(QStringLiteral("Prompts can automatically trigger additional runs when "
                                           "their final output includes an Vellumcraft run token."),
                            TextStyle::caption, ThemeColor::secondaryLabel, m_depthBlock, true));
    rows->addWidget(m_depthBlock);
    stack->addWidget(execution);

    auto *sounds = new SettingsGroup(
        QStringLiteral("Sounds"),
        QStringLiteral("Pick which trigger events should play a short local sound. Manual runs stay quiet."),
        this);
    // These rows are put together here and not by addSwitchRow(), because the switch comes first,
    // the description is visible text and a play button ends the row.
    for (const SoundRow &row : soundRows) {
        QWidget *soundBox = sounds->box();
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        auto *toggle = new SwitchButton(soundBox);
        const QString title = QString::fromUtf8(row.title);
        const QString description = QString::fromUtf8(row.description);
        Accessibility::setLabel(toggle, title);
        Accessibility::setHint(toggle, description);
        QVBoxLayout *texts = SettingsRows::titled(title, description, soundBox);
        auto *play = new PlainSymbolButton(QStringLiteral("play.circle.fill"), 20, 26,
                                           ThemeColor::secondaryLabel, SymbolWeight::regular, soundBox);
        play->setToolTip(QStringLiteral("Play sample"));
        // The button shows only a symbol, and its tooltip is the same in each row; the accessible
        // name tells them apart, as in "Play sample of Trigger error sound".
        Accessibility::setLabel(play, QStringLiteral("Play sample of %1 sound").arg(title));
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        line->addLayout(texts, 1);
        line->addWidget(play, 0, Qt::AlignVCenter);
        sounds->content()->addLayout(line);
        // The handlers run long after this pass of the loop, so they hold the sound by value.
        const TriggerSound sound = row.sound;
        connect(toggle, &QAbstractButton::toggled, this,
                [this, sound](bool on) { m_model.setTriggerSoundEnabled(sound, on); });
        connect(play, &QAbstractButton::clicked, this, [this, sound] { m_model.playSampleSound(sound); });
        // show() walks this map to set the switches, so a switch left out of it would never follow
        // the settings.
        m_soundSwitches[sound] = toggle;
        m_sampleButtons[sound] = play;
    }
    stack->addWidget(sounds);

    // The first fill comes after every control exists. m_shownTimeout is still -1 here, so a
    // time-out of zero or more minutes counts as changed and is written into the empty field.
    show(m_model.settings());
    connect(&m_model, &SettingsViewModel::settingsChanged, this, &GeneralSettingsPage::show);
}

// Fills the App group with three switches and the edge picker, and connects each to its setter in
// the model. It sets no values; that is left to show(). Each switch also gets a fixed identifier
// that does not depend on its visible text.
void GeneralSettingsPage::buildAppGroup(SettingsGroup *app)
{
    QWidget *box = app->box();
    QVBoxLayout *rows = app->content();
    m_launchAtLogin =
        SettingsRows::addSwitchRow(rows, box, QStringLiteral("Launch at login"),
                                   QStringLiteral("Start Vellumcraft automatically when you sign in."),
                                   QStringLiteral("launch-at-login-toggle"));
    connect(m_launchAtLogin, &QAbstractButton::toggled, this,
            [this](bool on) { m_model.setLaunchAtLogin(on); });
    m_notifications = SettingsRows::addSwitchRow(
        rows, box, QStringLiteral("Notify on autonomous workflow failures"),
        QStringLiteral(
            "Show notifications when automated or chained work fails while you are not actively running it."),
        QStringLiteral("workflow-failure-notifications-toggle"));
    connect(m_notifications, &QAbstractButton::toggled, this,
            [this](bool on) { m_model.setNotifyOnAutonomousWorkflowFailures(on); });
    m_sidebar = SettingsRows::addSwitchRow(
        rows, box, QStringLiteral("Keep prompt sidebar open"),
        QStringLiteral("Keep the floating prompt sidebar visible for quick paste-and-run workflows."),
        QStringLiteral("keep-prompt-sidebar-open-toggle"));
    connect(m_sidebar, &QAbstractButton::toggled, this,
            [this](bool on) { m_model.setKeepPromptSidebarOpen(on); });

    const QString edgeHint =
        QStringLiteral("Choose which side of the screen the floating prompt sidebar docks to.");
    auto *edgeRow = new QHBoxLayout;
    edgeRow->setSpacing(12);
    QLabel *edgeLabel =
        SettingsRows::label(QStringLiteral("Prompt sidebar edge"), TextStyle::body, ThemeColor::label, box);
    edgeLabel->setToolTip(edgeHint);
    QStringList edges;
    // The segments are added in the order of allCases, so a segment's index is also the edge's
    // position in that list. The handler below and show() both convert through the same list and
    // rely on this.
    for (const PromptSidebarEdge edge : allCases<PromptSidebarEdge>())
        edges << title(edge);
    m_edge = new SegmentedPicker(edges, box);
    m_edge->setFixedWidth(160);
    m_edge->setToolTip(edgeHint);
    Accessibility::setLabel(m_edge, QStringLiteral("Prompt sidebar edge"));
    Accessibility::setHint(m_edge, edgeHint);
    edgeLabel->setBuddy(m_edge);
    connect(m_edge, &SegmentedPicker::activated, this,
            [this](int index) { m_model.setPromptSidebarEdge(allCases<PromptSidebarEdge>().at(index)); });
    edgeRow->addWidget(edgeLabel, 1);
    edgeRow->addWidget(m_edge);
    rows->addLayout(edgeRow);
}

// Copies the settings into the controls. The blockers last until the method returns, so no
// setChecked() or setValue() in it reaches a setter. The time-out field needs none: setText() does
// not emit editingFinished, the one signal of the field that is connected.
void GeneralSettingsPage::show(const AppSettings &settings)
{
    // Showing the settings must never write them back.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_launchAtLogin), QSignalBlocker(m_notifications),
                                       QSignalBlocker(m_sidebar),       QSignalBlocker(m_edge),
                                       QSignalBlocker(m_concurrency),   QSignalBlocker(m_runsPerMinute),
                                       QSignalBlocker(m_chaining),      QSignalBlocker(m_depth)};
    m_launchAtLogin->setChecked(settings.launchAtLogin);
    m_notifications->setChecked(settings.notifyOnAutonomousWorkflowFailures);
    m_sidebar->setChecked(settings.isPromptSidebarOpen);
    // The reverse of the picker's handler: from the edge back to its segment.
    m_edge->setCurrentIndex(int(allCases<PromptSidebarEdge>().indexOf(settings.promptSidebarEdge)));
    // A spin box pulls a value outside its range to the nearest limit. With the signal blocked
    // that only alters what is shown; the store is left alone until the user commits the stepper.
    m_concurrency->setValue(int(settings.globalConcurrency));
    m_runsPerMinute->setValue(int(settings.maxRunsPerMinute));
    m_chaining->setChecked(settings.chainedPromptExecutionEnabled);
    m_depth->setValue(int(settings.maximumChainDepth));
    // Set from the settings and not from the switch's toggled signal, which is blocked here and
    // would miss a change made elsewhere.
    m_depthBlock->setEnabled(settings.chainedPromptExecutionEnabled);
    // The sound switches are not in the array above, so each gets a blocker of its own for its
    // pass of the loop.
    for (const auto &[sound, toggle] : m_soundSwitches) {
        const QSignalBlocker blocker(toggle);
        // triggerSoundField() names the member of AppSettings that belongs to the sound, and .*
        // reads it from these settings.
        toggle->setChecked(settings.*SettingsViewModel::triggerSoundField(sound));
    }
    // Only a changed time-out replaces the field's text: a half-typed number survives other changes.
    const qint64 minutes = SettingsViewModel::defaultTimeoutMinutes(settings.defaultTimeoutSeconds);
    // With 30 shown and "4" typed on the way to 45, a change to another setting arrives with 30
    // again: equal, so the "4" stays. If the time-out itself changes to 60, the field becomes "60"
    // and the typing is lost.
    if (minutes != m_shownTimeout) {
        m_shownTimeout = minutes;
        // commitTimeout() recognises unedited text by formatting m_shownTimeout in this same way,
        // so the two must stay alike.
        m_timeout->setText(QLocale().toString(minutes));
    }
}

// Runs on Return and when the field loses focus, so often with nothing edited. Unedited text takes
// the short way out; other text goes to the model, and the field then shows what the model holds.
void GeneralSettingsPage::commitTimeout()
{
    // The text shown, committed unedited, stores only what the store does not hold yet.
    if (m_timeout->text() == QLocale().toString(m_shownTimeout)) {
        // Returning here keeps text the user never touched from being read back as a new entry.
        m_model.commitShownSettings();
        return;
    }
    m_model.commitDefaultTimeoutText(m_timeout->text(), QLocale());
    // What is stored now, also after text that was no number or a value out of range.
    m_shownTimeout = m_model.defaultTimeoutMinutes();
    // Written without comparing, unlike in show(). If "abc" is typed over 30 and the model stays
    // at 30, show() would see no change and leave "abc" standing; this line puts "30" back.
    m_timeout->setText(QLocale().toString(m_shownTimeout));
}
