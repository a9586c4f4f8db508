/*
 * Builds the three pages of the run pane once, stacked so that one shows at a time; refresh() then
 * fills and raises the page that the model's pane() names. Clicks go straight to the model, which
 * stops the run or opens the history, and the pane keeps no run state itself. It does not
 * subscribe to the model's signals, so refresh() has to be called after the run state changes.
 */
#include "Views/CommandBar/CommandBarPane.h"

#include "Views/CommandBar/CommandBarActionButton.h"
#include "Views/CommandBar/CommandBarModel.h"
#include "Views/CommandBar/CommandBarOutputPreview.h"
#include "Views/Controls/ActivityIndicator.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr qreal monospacedSize = 13;
constexpr qreal previewSize = 12;

} // namespace

// The model is held by reference and already read during construction, so it must exist first and
// outlive the pane.
CommandBarPane::CommandBarPane(CommandBarModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("CommandBarPane"));
    auto *frame = new QVBoxLayout(this);
    // The pane is 88 high whatever it shows: tight margins, a small heading and a smaller preview
    // font leave the preview its three lines and the "…" below them, with no scroll bar.
    frame->setContentsMargins(12, 6, 12, 4);
    m_stack = new QStackedLayout;
    frame->addLayout(m_stack);

    m_running = new QWidget(this);
    auto *running = new QHBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new ActivityIndicator(16, m_running);
    Accessibility::setLabel(spinner, QStringLiteral("Running prompt"));
    Accessibility::setRole(spinner, QAccessible::Animation);
    running->addWidget(spinner);
    running->addWidget(
        new ThemedLabel(QStringLiteral("Running\u2026"), ThemeColor::secondaryLabel, m_running));
    running->addStretch(1);
    m_stop = new SymbolPushButton(QStringLiteral("&Stop"), QStringLiteral("stop.fill"), m_running);
    m_stop->setProminentTint(ThemeColor::red);
    m_stop->setObjectName(QStringLiteral("CommandBarStopButton"));
    // The spoken name leaves out the ampersand that marks the mnemonic.
    Accessibility::setLabel(m_stop, QStringLiteral("Stop"));
    // The click only asks for the cancel; the running row stays until the model leaves its running
    // state, as in applyRunEnd().
    connect(m_stop, &QAbstractButton::clicked, this, [this] { m_model.stopRun(); });
    running->addWidget(m_stop);
    m_stack->addWidget(m_running);

    m_error = new ThemedLabel(QString(), ThemeColor::red, this);
    m_error->setFont(Theme::monospacedFont(monospacedSize));
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setObjectName(QStringLiteral("CommandBarError"));
    m_stack->addWidget(m_error);

    m_result = new QWidget(this);
    auto *result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(0);
    auto *heading = new QHBoxLayout;
    auto *title = new ThemedLabel(QStringLiteral("Result"), ThemeColor::secondaryLabel, m_result);
    title->setFont(Theme::font(TextStyle::caption));
    heading->addWidget(title);
    heading->addStretch(1);
    m_openInHistory = new CommandBarActionButton(QStringLiteral("&Open in Run History"),
                                                 QStringLiteral("clock.arrow.circlepath"),
                                                 CommandBarActionButton::Look::link, m_result);
    // Overrides the button's own height of 34: of the pane's 88, less margins of 6 and 4, at most
    // 60 remain for the preview instead of 44.
    m_openInHistory->setFixedHeight(18);
    connect(m_openInHistory, &QAbstractButton::clicked, this, [this] { m_model.openInRunHistory(); });
    heading->addWidget(m_openInHistory);
    result->addLayout(heading);
    // Selectable and scrollable, for an output taller than the pane; Tab leaves it.
    m_preview = new QPlainTextEdit(m_result);
    m_preview->setReadOnly(true);
    m_preview->setTabChangesFocus(true);
    m_preview->setFrameShape(QFrame::NoFrame);
    m_preview->setFont(Theme::monospacedFont(previewSize));
    // Drawn on the bar's own surface; a style sheet would keep the palette of its first scheme.
    m_preview->viewport()->setAutoFillBackground(false);
    m_preview->setBackgroundVisible(false);
    // The document's default margin would take height from the preview's few lines.
    m_preview->document()->setDocumentMargin(0);
    // Comes after setReadOnly(), which replaces the interaction flags; the keyboard flag lets the
    // text be selected without a mouse.
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Accessibility::setLabel(m_preview, QStringLiteral("Result"));
    result->addWidget(m_preview, 1);
    m_stack->addWidget(m_result);

    // Comes last because it uses the stack and the widgets of its pages.
    refresh();
}

void CommandBarPane::refresh()
{
    switch (m_model.pane()) {
    case CommandBarModel::Pane::none:
        // The page shown before stays current; hiding the pane is not done here.
        break;
    case CommandBarModel::Pane::running:
        m_stack->setCurrentWidget(m_running);
        break;
    case CommandBarModel::Pane::error:
        // The message is set whenever pane() answers error, so reading it needs no check.
        m_error->setText(*m_model.errorMessage());
        Accessibility::setLabel(m_error, *m_model.errorMessage());
        m_stack->setCurrentWidget(m_error);
        break;
    case CommandBarModel::Pane::result: {
        const QString preview = commandBarOutputPreview(m_model.outputPreview());
        // Setting the text again would drop the reader's selection and scroll position, so a
        // refresh with the same preview leaves it alone.
        if (m_preview->toPlainText() != preview)
            m_preview->setPlainText(preview);
        // Without a completed run id openInRunHistory() does nothing, so the button is hidden
        // then.
        m_openInHistory->setVisible(m_model.completedRunID().has_value());
        m_stack->setCurrentWidget(m_result);
        break;
    }
    }
}
