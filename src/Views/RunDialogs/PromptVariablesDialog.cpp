/*
 * Lays out the widgets for a PromptVariablesForm, which supplies the texts, sizes and positions,
 * so this code does no layout arithmetic beyond the scroll bar's width. A validator watches the
 * fields and switches the Run button, while an event filter on the same fields turns Ctrl+Return
 * into a click on that button. After the dialog closes, texts() and openRunHistory() read straight
 * from the widgets, so the dialog must still exist when they are called.
 */
#include "Views/RunDialogs/PromptVariablesDialog.h"

#include "Views/Controls/DialogButtonRow.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/RunDialogs/PromptVariableFieldValidator.h"
#include "Views/RunDialogs/RunDialogText.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

// The parameter is moved from here, so the body must read m_form and not form.
PromptVariablesDialog::PromptVariablesDialog(PromptVariablesForm form, bool openRunHistory, QWidget *parent)
    : QDialog(parent), m_form(std::move(form))
{
    setObjectName(QStringLiteral("promptVariablesDialog"));
    setWindowTitle(PromptVariablesForm::messageText());
    setModal(true);
    Accessibility::setLabel(this, PromptVariablesForm::messageText());
    Accessibility::setHint(this, m_form.informativeText());

    auto *layout = new QVBoxLayout(this);
    RunDialogText::addHeading(layout, PromptVariablesForm::messageText(), m_form.informativeText());

    // The blocks sit at fixed places in a content area as tall as all of them; the scroll area
    // shows at most 430 pixels of it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("variablesContent"));
    content->setFixedSize(PromptVariablesForm::width, m_form.contentHeight());
    const QFont labelFont = Theme::font(PromptVariablesForm::labelFontPixelSize, QFont::DemiBold);
    const QFont fieldFont = Theme::font(PromptVariablesForm::fieldFontPixelSize, QFont::Normal);
    for (int i = 0; i < m_form.names().size(); ++i) {
        const QString &name = m_form.names()[i];
        auto *label = new ThemedLabel(name, ThemeColor::secondaryLabel, content);
        label->setObjectName(QStringLiteral("variableLabel_%1").arg(i));
        // A variable name that contains markup is shown literally instead of being rendered.
        label->setTextFormat(Qt::PlainText);
        label->setFont(labelFont);
        label->setGeometry(m_form.labelGeometry(i));

        auto *field = new QPlainTextEdit(content);
        field->setObjectName(QStringLiteral("variableField_%1").arg(i));
        field->setGeometry(m_form.fieldGeometry(i));
        field->setFont(fieldFont);
        field->setPlaceholderText(PromptVariablesForm::placeholder(name));
        // Tab therefore cannot type a tab character into a field; it only moves the focus.
        field->setTabChangesFocus(true);
        field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The inset lies inside the field, so the geometry set above stays exactly as the form
        // computed it.
        field->document()->setDocumentMargin(PromptVariablesForm::fieldInset);
        Accessibility::setLabel(field, name);
        Accessibility::setHint(field, PromptVariablesForm::placeholder(name) +
                                          QStringLiteral(". Ctrl+Return runs."));
        // The dialog sees the field's key presses before the field does, which lets eventFilter()
        // catch Ctrl+Return.
        field->installEventFilter(this);
        label->setBuddy(field);
        m_fields.append(field);
    }

    m_scrollArea = new QScrollArea;
    m_scrollArea->setObjectName(QStringLiteral("variablesScrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The content keeps its fixed size. Its children have absolute positions and no layout, so
    // resizing it would not rearrange them.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is either permanently on or permanently off, to match the width reserved for it
    // below. With a policy of "as needed" the two could disagree.
    m_scrollArea->setVerticalScrollBarPolicy(m_form.showsScrollBar() ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidget(content);
    // No background of its own: the dialog's shows through.
    m_scrollArea->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget(), which turns the content's background filling on.
    content->setAutoFillBackground(false);
    // The visible area stays 420 wide; a scroll bar here takes room of its own beside it rather
    // than covering the fields' right edge.
    const int barWidth =
        m_form.showsScrollBar()
            ? m_scrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollArea)
            : 0;
    // With four variables the content is 576 tall, so the area is 430 high and 420 plus the bar's
    // width wide. With three it is 428 tall, so the area has that height and no extra width.
    m_scrollArea->setFixedSize(PromptVariablesForm::width + barWidth, m_form.visibleHeight());

    m_openRunHistory = new QCheckBox(PromptVariablesForm::checkboxTitle());
    m_openRunHistory->setObjectName(QStringLiteral("openRunHistoryAfterRun"));
    m_openRunHistory->setChecked(openRunHistory);
    m_openRunHistory->setToolTip(PromptVariablesForm::checkboxToolTip());
    Accessibility::setHint(m_openRunHistory, PromptVariablesForm::checkboxToolTip());

    // The inner layout limits the checkbox spacing to these two widgets; the outer layout keeps
    // its own spacing.
    auto *stack = new QVBoxLayout;
    stack->setSpacing(PromptVariablesForm::checkboxSpacing);
    stack->addWidget(m_scrollArea, 0, Qt::AlignLeft);
    stack->addWidget(m_openRunHistory, 0, Qt::AlignLeft);
    layout->addLayout(stack);

    const DialogButtonRow buttons = DialogButtonRow::make(*this, PromptVariablesForm::cancelButtonTitle(),
                                                          PromptVariablesForm::runButtonTitle());
    m_runButton = buttons.confirm;
    m_runButton->setObjectName(QStringLiteral("runButton"));
    m_cancelButton = buttons.cancel;
    layout->addLayout(buttons.layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_runButton->setEnabled(false);
    // The validator applies its rule in its constructor, so the button has its proper state before
    // the dialog is shown. A form without variables opens with Run enabled.
    m_validator = new PromptVariableFieldValidator(m_fields, m_runButton, this);

    // Field to field, then the checkbox and the buttons.
    QWidget *previous = nullptr;
    // setTabOrder() links one pair at a time, so the chain is built from each widget and its
    // predecessor. The fields may be an empty list; the chain then starts at the checkbox.
    for (QWidget *next : QList<QWidget *>(m_fields.begin(), m_fields.end()) +
                             QList<QWidget *>{m_openRunHistory, m_cancelButton, m_runButton}) {
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus(Qt::OtherFocusReason);
}

bool PromptVariablesDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Return writes a line break in a field; Ctrl+Return runs, as the Run button would.
    if (event->type() == QEvent::KeyPress && m_fields.contains(qobject_cast<QPlainTextEdit *>(watched))) {
        // The cast is valid because a KeyPress event is a QKeyEvent. Objects other than the fields
        // never get here, since the list holds no null pointer for a failed qobject_cast to match.
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter arrives with KeypadModifier set, so that bit is masked out before
        // comparing. The comparison is exact: Ctrl+Shift+Return does not match and goes on to the
        // field.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            if (m_runButton->isEnabled())
                m_runButton->click();
            // The key press is consumed even while Run is disabled, so Ctrl+Return never reaches
            // the field as input.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QStringList PromptVariablesDialog::texts() const
{
    QStringList texts;
    texts.reserve(m_fields.size());
    // m_fields was filled in the order of the form's names, so text i belongs to name i, as
    // PromptVariablesForm::answer() expects.
    for (const QPlainTextEdit *field : m_fields)
        texts.append(field->toPlainText());
    return texts;
}

bool PromptVariablesDialog::openRunHistory() const
{
    return m_openRunHistory->isChecked();
}
