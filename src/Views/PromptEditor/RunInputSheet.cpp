/*
 * Asks for a run's text and an optional file in a modal dialog. The presenter builds the sheet on
 * the stack, blocks in exec and reads the answer while the sheet still exists. Inside the sheet
 * the chosen path is kept in full, apart from the shortened name in the label, and showFileName
 * rebuilds that label whenever the choice or the size changes.
 */
#include "Views/PromptEditor/RunInputSheet.h"

#include "Utilities/FileSelectionPanel.h"
#include "Utilities/ShownText.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Presenters/FocusReturn.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

RunInputSheet::RunInputSheet(bool openRunHistoryAfterRun, FileSelectionPanel *panels, QWidget *parent)
    : QDialog(parent), m_panels(panels)
{
    setObjectName(QStringLiteral("runInputSheet"));
    setWindowTitle(QStringLiteral("Add Input"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(sheetWidth, sheetHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 0);
    layout->setSpacing(0);

    auto *title = new ThemedLabel(QStringLiteral("Add Input"), ThemeColor::label, this);
    title->setFont(Theme::font(20, QFont::DemiBold));
    layout->addWidget(title);
    layout->addSpacing(8);
    auto *subtitle = new ThemedLabel(QStringLiteral("This prompt requires input before it can run."),
                                     ThemeColor::secondaryLabel, this);
    subtitle->setFont(Theme::font(14, QFont::Normal));
    layout->addWidget(subtitle);
    layout->addSpacing(18);
    auto *fieldLabel = new ThemedLabel(QStringLiteral("Input"), ThemeColor::label, this);
    fieldLabel->setFont(Theme::font(13, QFont::Medium));
    layout->addWidget(fieldLabel);
    layout->addSpacing(6);

    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(QStringLiteral("runInputField"));
    m_input->setFont(Theme::font(14, QFont::Normal));
    m_input->setPlaceholderText(QStringLiteral("add input for your prompt to utilize"));
    // Tab moves on to the next control instead of entering a tab character, so the keyboard can
    // leave the field.
    m_input->setTabChangesFocus(true);
    m_input->setFixedHeight(220);
    m_input->document()->setDocumentMargin(8);
    m_input->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_input->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Accessibility::setLabel(m_input, QStringLiteral("Input"));
    layout->addWidget(m_input);
    layout->addSpacing(10);

    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(10);
    m_chooseFile = new QPushButton(QStringLiteral("Choose File..."), this);
    m_chooseFile->setObjectName(QStringLiteral("chooseInputFileButton"));
    // Push buttons in a dialog are auto-default and would take over Return when focused. Turning
    // that off here and on Cancel leaves Run as the default.
    m_chooseFile->setAutoDefault(false);
    m_chooseFile->setToolTip(QStringLiteral("Choose a file to provide as input"));
    m_chooseFile->setEnabled(m_panels != nullptr);
    connect(m_chooseFile, &QPushButton::clicked, this, &RunInputSheet::chooseRunInputFile);
    m_fileName = new ThemedLabel(QString(), ThemeColor::secondaryLabel, this);
    m_fileName->setObjectName(QStringLiteral("inputFileNameLabel"));
    m_fileName->setFont(Theme::font(12, QFont::Normal));
    // An ignored width hint keeps a long name from pushing the row wider. The label takes whatever
    // the button leaves, and showFileName shortens the text to that.
    m_fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Plain text shows a name such as `<b>a</b>.txt` literally instead of as markup.
    m_fileName->setTextFormat(Qt::PlainText);
    fileRow->addWidget(m_chooseFile);
    fileRow->addWidget(m_fileName, 1);
    layout->addLayout(fileRow);
    layout->addSpacing(18);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    m_openHistory = new QCheckBox(QStringLiteral("Open run history after running"), this);
    m_openHistory->setObjectName(QStringLiteral("openRunHistoryCheckBox"));
    m_openHistory->setToolTip(
        QStringLiteral("When enabled, opens this run in Run History as soon as it starts."));
    m_openHistory->setChecked(openRunHistoryAfterRun);
    bottom->addWidget(m_openHistory, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    auto *buttons = new QWidget(this);
    // Two equal buttons share this box: 240 less the gap of 12 leaves 114 for each, at the full
    // height of 32.
    buttons->setFixedSize(240, 32);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), buttons);
    m_cancel->setObjectName(QStringLiteral("runInputCancelButton"));
    m_cancel->setAutoDefault(false);
    m_run = new QPushButton(QStringLiteral("Run"), buttons);
    m_run->setObjectName(QStringLiteral("runInputRunButton"));
    m_run->setDefault(true);
    for (QPushButton *button : {m_cancel, m_run}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        buttonRow->addWidget(button, 1);
    }
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_run, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(buttons, 0, Qt::AlignVCenter);
    layout->addLayout(bottom);
    layout->addStretch(1);

    showFileName();
    // QPlainTextEdit uses Return for a new line, so Run answers Return only while the focus is
    // elsewhere.
    m_input->setFocus();
}

// Reads the controls at the time of the call, so it needs a living sheet. The file is the full
// path, or none if nothing was chosen.
RunInputSheetAnswer RunInputSheet::answer() const
{
    return {m_input->toPlainText(), m_chosenFile, m_openHistory->isChecked()};
}

// Callable without the button, hence its own check for a missing panel. The choice arrives in a
// callback.
void RunInputSheet::chooseRunInputFile()
{
    if (!m_panels)
        return;
    FileSelectionPanel::OpenConfiguration configuration;
    configuration.title = QStringLiteral("Choose Input File");
    configuration.allowsMultipleSelection = false;
    configuration.canChooseFiles = true;
    configuration.canChooseDirectories = false;
    configuration.canCreateDirectories = false;
    // Window-modal over this sheet, which is the active window while it runs.
    activateWindow();
    // The guarded pointer covers a sheet destroyed before the chooser answers. An empty list
    // leaves an earlier choice in place, so cancelling the chooser does not clear the file.
    m_panels->chooseURLs(configuration, this,
                         [self = QPointer<RunInputSheet>(this)](const QStringList &paths) {
                             if (!self || paths.isEmpty())
                                 return;
                             self->m_chosenFile = paths.first();
                             self->showFileName();
                         });
}

void RunInputSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The shortened name fits one width only, and the constructor's call ran before the layout had
    // given the label its real one.
    showFileName();
}

// Shows the file's name without its folder, cut in the middle to fit. The tooltip is made from the
// full path, and the accessible label gets the whole name, so neither depends on the cut.
void RunInputSheet::showFileName()
{
    const QString full =
        m_chosenFile ? QFileInfo(*m_chosenFile).fileName() : QStringLiteral("No file selected");
    m_fileName->setText(
        m_fileName->fontMetrics().elidedText(full, Qt::ElideMiddle, qMax(0, m_fileName->width())));
    m_fileName->setToolTip(m_chosenFile ? ShownText::toolTip(*m_chosenFile) : QString());
    Accessibility::setLabel(m_fileName, full);
}

std::optional<RunInputSheetAnswer> DialogRunInputSheetPresenter::present(bool openRunHistoryAfterRun)
{
    RunInputSheet sheet(openRunHistoryAfterRun, m_panels, QApplication::activeWindow());
    // Centres by the sheet's own size: in an available area of 1920×1040 at the origin, the centre
    // (959, 519) less (310, 235) puts the corner at (649, 284).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        sheet.move(screen->availableGeometry().center() - QPoint(sheet.width() / 2, sheet.height() / 2));
    // Has to come before exec, which returns only after the sheet has closed.
    FocusReturn::whenClosed(&sheet);
    // Cancel and Escape both end without Accepted, so text already typed is dropped and the caller
    // gets none.
    if (sheet.exec() != QDialog::Accepted)
        return std::nullopt;
    return sheet.answer();
}
