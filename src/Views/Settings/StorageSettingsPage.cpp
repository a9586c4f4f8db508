/*
 * Lays out the retention period, the default output folder and the purge of old runs in one group
 * and ties them to the settings view model. User actions call the model, and the stored values
 * come back through show(), which runs once at the end of the constructor and again on each
 * settingsChanged. show() uses the retention box, the folder label and both folder buttons, so
 * these must exist before its first call.
 */
#include "Views/Settings/StorageSettingsPage.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsRows.h"
#include "Views/Settings/SettingsViewModel.h"
#include "Views/Style/Accessibility.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using Button = ReturnKeyButton<QPushButton>;

// The help text is used twice, as the tool tip and as the accessible hint, so pointer and screen
// reader users get the same explanation. The button belongs to `parent`.
QPushButton *button(const QString &text, const QString &help, QWidget *parent)
{
    auto *button = new Button(text, parent);
    button->setToolTip(help);
    Accessibility::setHint(button, help);
    return button;
}

} // namespace

// The model is kept by reference and has to outlive the page. Qt's default tab order follows
// construction, so the controls are made in reading order: retention, Choose, Clear, purge.
StorageSettingsPage::StorageSettingsPage(SettingsViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("StorageSettingsPage"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    auto *group =
        new SettingsGroup(QStringLiteral("Run History"),
                          QStringLiteral("Run history stores prompt snapshots, inputs, outputs, timing, and "
                                         "errors so you can review or rerun past work."),
                          this);
    QWidget *box = group->box();
    QVBoxLayout *rows = group->content();

    auto *retention = new QVBoxLayout;
    retention->setSpacing(4);
    m_retention = SettingsRows::stepper(QStringLiteral("Retain history: "),
                                        &AppSettings::historyRetentionDays, m_model, QString(), box);
    // The suffix is display only: a value of 30 reads "30 days", while valueChanged still delivers
    // the number 30.
    m_retention->setSuffix(QStringLiteral(" days"));
    Accessibility::setLabel(m_retention, QStringLiteral("Retain history"));
    // QSpinBox emits this for changes made in code as well as by the user, which is why show()
    // blocks the box's signals.
    connect(m_retention, &QSpinBox::valueChanged, this,
            [this](int days) { m_model.setHistoryRetentionDays(days); });
    retention->addWidget(m_retention);
    retention->addWidget(SettingsRows::label(
        QStringLiteral(
            "Old runs are kept until you purge them or until future cleanup uses this retention window."),
        TextStyle::caption, ThemeColor::secondaryLabel, box, true));
    rows->addLayout(retention);
    rows->addWidget(new SeparatorLine(Qt::Horizontal, box));

    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(12);
    folderRow->addLayout(
        SettingsRows::titled(
            QStringLiteral("Default output directory"),
            QStringLiteral("Used for relative output filenames when a run does not have an input "
                           "file to save beside."),
            box),
        1);
    ElidedLabel::Options folderText;
    // Cutting the middle keeps both ends of a long path readable, its start and its last folder.
    folderText.elide = Qt::ElideMiddle;
    folderText.toolTip = ElidedLabel::ToolTip::whenCut;
    m_folder =
        new ElidedLabel(QString(), Theme::font(TextStyle::body), ThemeColor::secondaryLabel, folderText, box);
    m_folder->setObjectName(QStringLiteral("default-output-directory"));
    // Caps the path's width; the spare room in the row goes to the titled texts, the one item with
    // a stretch factor.
    m_folder->setMaximumWidth(220);
    folderRow->addWidget(m_folder, 0, Qt::AlignTop);
    m_choose = button(QStringLiteral("Choose..."),
                      QStringLiteral("Choose the default folder for prompt output files."), box);
    Accessibility::setLabel(m_choose, QStringLiteral("Choose default output directory"));
    // No result is read here: a new folder reaches the label through settingsChanged and show().
    connect(m_choose, &QPushButton::clicked, this, [this] { m_model.chooseDefaultOutputDirectory(); });
    folderRow->addWidget(m_choose, 0, Qt::AlignTop);
    m_clear = button(QStringLiteral("Clear"),
                     QStringLiteral("Use the input file's folder as the output location again."), box);
    Accessibility::setLabel(m_clear, QStringLiteral("Clear default output directory"));
    connect(m_clear, &QPushButton::clicked, this, [this] { m_model.clearDefaultOutputDirectory(); });
    folderRow->addWidget(m_clear, 0, Qt::AlignTop);
    rows->addLayout(folderRow);
    rows->addWidget(new SeparatorLine(Qt::Horizontal, box));

    auto *cleanupRow = new QHBoxLayout;
    cleanupRow->setSpacing(12);
    cleanupRow->addLayout(
        SettingsRows::titled(QStringLiteral("Cleanup"),
                             QStringLiteral("Delete run history older than the retention period above."),
                             box),
        1);
    m_purge = button(QStringLiteral("&Purge old runs"),
                     QStringLiteral("Delete stored run history older than the retention period."), box);
    connect(m_purge, &QPushButton::clicked, this, [this] {
        // The delete runs on this thread; say so while it does.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_model.purgeOldRuns();
        // Qt keeps override cursors on a stack, so each one set needs exactly one restore, or the
        // wait cursor stays over the whole application.
        QApplication::restoreOverrideCursor();
    });
    cleanupRow->addWidget(m_purge, 0, Qt::AlignTop);
    rows->addLayout(cleanupRow);
    stack->addWidget(group);

    // Filled by hand once, since the signal connected below reports only later changes.
    show(m_model.settings());
    connect(&m_model, &SettingsViewModel::settingsChanged, this, &StorageSettingsPage::show);
}

// Copies the stored settings into the widgets. Its name hides QWidget::show() in this class, so a
// call without arguments on a StorageSettingsPage does not compile; it has to go through QWidget.
void StorageSettingsPage::show(const AppSettings &settings)
{
    // Without this, setValue() would emit valueChanged and the handler would write the value back
    // to the model in the middle of its own change report.
    const QSignalBlocker blocker(m_retention);
    // A spin box clamps to its range, so a stored number outside it is shown as the nearest bound;
    // with the signals blocked, the stored number itself stays as it is.
    m_retention->setValue(int(settings.historyRetentionDays));
    m_folder->setText(SettingsViewModel::outputDirectoryText(settings.defaultOutputDirectory));
    // Any stored text, even an empty one, can be cleared.
    if (m_clear->hasFocus() && !settings.defaultOutputDirectory)
        m_choose->setFocus(Qt::OtherFocusReason);
    // Comes after the focus has been moved: Qt passes the focus of a widget being hidden to the
    // next one in the tab order, which need not be Choose.
    m_clear->setVisible(settings.defaultOutputDirectory.has_value());
}
