/*
 * Builds and runs the tour's card: display fills it from a step, its buttons and keys become
 * signals, and serveTour ties the close and skip signals to the manager. Focus is the delicate
 * part. The buttons normally refuse it; setButtonsReachable lets them in for F6 or a Tab press,
 * and the focusChanged handler and the event filter shut them out once the focus is elsewhere.
 * That filter sits on the application while the card shows, and also on a host widget after
 * skipOnEscapeIn. The fallback text is spoken through a timer that display starts and stops.
 */
#include "Views/GuidedDemo/GuidedDemoInstructionCard.h"

#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The close button: the "xmark" symbol at 11 px, semibold, in a 22 × 22 frame.
class CloseSymbolButton final : public ReturnKeyButton<QAbstractButton> {
public:
    explicit CloseSymbolButton(QWidget *parent) : ReturnKeyButton(parent)
    {
        Symbols::tag(this, QStringLiteral("xmark"));
        setFixedSize(22, 22);
        // Reached by Tab after F6; a click leaves the focus where the step wants it.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal box = Symbols::boxSize(11);
        const QRectF square(width() / 2.0 - box / 2, height() / 2.0 - box / 2, box, box);
        Symbols::paint(painter, square, QStringLiteral("xmark"),
                       Theme::colorFor(this, isDown() ? ThemeColor::label : ThemeColor::secondaryLabel),
                       SymbolWeight::semibold);
        FocusVisibility::paintRing(painter, this, QRectF(rect()), 5);
    }
};

// A borderless text button in the secondary colour ("Skip Tour").
class PlainTextButton final : public ReturnKeyButton<QPushButton> {
public:
    PlainTextButton(const QString &text, QWidget *parent) : ReturnKeyButton(text, parent)
    {
        setFlat(true);
        setFocusPolicy(Qt::TabFocus);
        // In a dialog, an auto-default button can be pressed by Return from another control, which
        // here would end the tour by surprise.
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        painter.setPen(Theme::colorFor(this, isDown() ? ThemeColor::label : ThemeColor::secondaryLabel));
        // The mnemonic flag turns the ampersand of "&Skip Tour" into an underline. sizeHint
        // measures with the same flag, so both agree on the width.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
        FocusVisibility::paintRing(painter, this, QRectF(rect()), 5);
    }
    QSize sizeHint() const override
    {
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
        // Leaves 6 px at each side and 4 px above and below: a text of 60 × 14 gives a button of
        // 72 × 22.
        return {text.width() + 12, text.height() + 8};
    }
};

QLabel *wrappingLabel(ThemeColor role, TextStyle style, QWidget *parent)
{
    auto *label = new ThemedLabel(QString(), role, parent);
    label->setFont(Theme::font(style));
    label->setWordWrap(true);
    // Texts handed in from outside, such as an error, are shown as they are; angle brackets in
    // them are not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

} // namespace

GuidedDemoInstructionCard::GuidedDemoInstructionCard(AccessibilityAnnouncer *announcer, QWidget *parent)
    : QWidget(parent), m_announcer(announcer)
{
    setObjectName(QStringLiteral("guidedDemoCard"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_fallbackGrace = new QTimer(this);
    m_fallbackGrace->setSingleShot(true);
    m_fallbackGrace->setInterval(fallbackGrace);
    connect(m_fallbackGrace, &QTimer::timeout, this, &GuidedDemoInstructionCard::tellFallback);
    setFocusPolicy(Qt::NoFocus);
    Accessibility::setRole(this, QAccessible::Grouping);
    Accessibility::setLabel(this, QStringLiteral("Guided tour"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(rowSpacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_counter = new ThemedLabel(QString(), ThemeColor::secondaryLabel, this);
    m_counter->setObjectName(QStringLiteral("guidedDemoStepCounter"));
    QFont counterFont = Theme::font(TextStyle::caption);
    counterFont.setWeight(QFont::DemiBold);
    m_counter->setFont(counterFont);
    header->addWidget(m_counter, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_close = new CloseSymbolButton(this);
    m_close->setObjectName(QStringLiteral("guidedDemoCloseButton"));
    Accessibility::setLabelAndToolTip(m_close, QStringLiteral("Close tour"));
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    m_title = wrappingLabel(ThemeColor::label, TextStyle::headline, this);
    m_title->setObjectName(QStringLiteral("guidedDemoTitle"));
    m_explanation = wrappingLabel(ThemeColor::secondaryLabel, TextStyle::callout, this);
    m_explanation->setObjectName(QStringLiteral("guidedDemoExplanation"));
    texts->addWidget(m_title);
    texts->addWidget(m_explanation);
    column->addLayout(texts);

    m_fallback = wrappingLabel(ThemeColor::secondaryLabel, TextStyle::caption, this);
    m_fallback->setObjectName(QStringLiteral("guidedDemoFallbackMessage"));
    column->addWidget(m_fallback);
    m_error = wrappingLabel(ThemeColor::red, TextStyle::caption, this);
    m_error->setObjectName(QStringLiteral("guidedDemoErrorMessage"));
    column->addWidget(m_error);

    m_keys = wrappingLabel(ThemeColor::secondaryLabel, TextStyle::caption, this);
    m_keys->setObjectName(QStringLiteral("guidedDemoKeysHint"));
    m_keys->setText(QStringLiteral("F6 moves to these buttons. Esc skips the tour."));
    // Only where both keys work: the floating card (skipOnEscapeIn shows it).
    m_keys->hide();
    column->addWidget(m_keys);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_skip = new PlainTextButton(QStringLiteral("&Skip Tour"), this);
    m_skip->setObjectName(QStringLiteral("guidedDemoSkipButton"));
    // Set apart from the button's text so that the spoken name carries no ampersand.
    Accessibility::setLabel(m_skip, QStringLiteral("Skip Tour"));
    buttons->addWidget(m_skip);
    buttons->addStretch(1);
    m_closeTour = new ReturnKeyButton<QPushButton>(QStringLiteral("Close Tour"), this);
    m_closeTour->setObjectName(QStringLiteral("guidedDemoCloseTourButton"));
    m_closeTour->setFocusPolicy(Qt::TabFocus);
    m_closeTour->setAutoDefault(false);
    Accessibility::setLabel(m_closeTour, QStringLiteral("Close Tour"));
    buttons->addWidget(m_closeTour);
    column->addLayout(buttons);

    // Has to come before the buttons are made unreachable below, or setTabOrder would ignore them.
    setTabOrder(m_close, m_skip);
    setTabOrder(m_skip, m_closeTour);

    connect(m_close, &QAbstractButton::clicked, this, &GuidedDemoInstructionCard::closeRequested);
    connect(m_skip, &QAbstractButton::clicked, this, &GuidedDemoInstructionCard::skipRequested);
    // The action can be fixed here because display shows this button only on a step whose action
    // is finish.
    connect(m_closeTour, &QAbstractButton::clicked, this,
            [this] { Q_EMIT primaryActionRequested(GuidedDemoAction::finish); });

    // The buttons are out of the focus chain until F6 or a Tab asks for them: Qt hands the focus
    // on when the focused control goes (a screen replaced under it), and it must not land on a
    // button that ends the tour.
    setButtonsReachable(false);
    // Remembers the user's place for giveFocusBack. A lost focus, another window and moves inside
    // the card are passed over, so F6 followed by Tab among the buttons still leads back to the
    // control the user came from.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || now->window() != window() || isAncestorOf(now))
            return;
        m_userControl = now;
        setButtonsReachable(false);
    });
}

// Opens or closes the three buttons to the keyboard together. This moves no focus by itself: it
// decides where Tab and Qt's own hand-over of the focus can land.
void GuidedDemoInstructionCard::setButtonsReachable(bool reachable)
{
    for (QWidget *button : {static_cast<QWidget *>(m_close), static_cast<QWidget *>(m_skip),
                            static_cast<QWidget *>(m_closeTour)})
        button->setFocusPolicy(reachable ? Qt::TabFocus : Qt::NoFocus);
}

// Fills the card and decides what is spoken. A call with the same step id only refreshes the texts
// without announcing the step again, so it can be repeated freely. A hidden message also gets an
// empty text, which tellFallback checks.
void GuidedDemoInstructionCard::display(const GuidedDemoStep &step,
                                        const std::optional<QString> &fallbackMessage,
                                        const std::optional<QString> &errorMessage)
{
    // Has to be worked out before m_step is overwritten on the next line.
    const bool newStep = !m_step || m_step->id != step.id;
    m_step = step;
    const QString counter = QStringLiteral("Step %1 of %2").arg(step.logicalStep).arg(step.logicalStepCount);
    m_counter->setText(counter);
    Accessibility::setLabel(m_counter, counter);
    m_title->setText(step.title);
    m_explanation->setText(step.explanation);
    m_fallback->setText(fallbackMessage.value_or(QString()));
    m_fallback->setVisible(fallbackMessage.has_value());
    m_error->setText(errorMessage.value_or(QString()));
    m_error->setVisible(errorMessage.has_value());
    m_closeTour->setVisible(step.action == GuidedDemoAction::finish);
    Accessibility::setHint(this, step.title);
    if (newStep && m_announcer)
        m_announcer->announce(counter + QStringLiteral(". ") + step.title + QStringLiteral(". ") +
                              step.explanation);
    // A hint that shows (or changes) is said once it has stayed: it tells where the step went.
    if (newStep || fallbackMessage != m_toldFallback)
        m_toldFallback.reset();
    // A running timer is not restarted, so repeated calls cannot put the announcement off: with
    // the same message displayed at 0 ms and again at 1000 ms, it is still spoken at 1500 ms.
    if (fallbackMessage && fallbackMessage != m_toldFallback) {
        if (!m_fallbackGrace->isActive())
            m_fallbackGrace->start();
    } else {
        // The message is gone or has already been told, so nothing may be left waiting to be
        // spoken.
        m_fallbackGrace->stop();
    }
}

// Reads the label when the time is up, so it speaks the text that shows then and not the one that
// started the timer. When the card is not visible nothing is marked as told, and a later display
// can start the wait again.
void GuidedDemoInstructionCard::tellFallback()
{
    if (!m_announcer || !m_fallback->isVisible() || m_fallback->text().isEmpty())
        return;
    m_toldFallback = m_fallback->text();
    m_announcer->announce(*m_toldFallback);
}

// Wrapped labels grow taller as the card gets narrower, so the height is asked of the layout for
// the given width. Activating the layout first applies pending changes of text and visibility;
// without it the answer could still be that of the step before.
int GuidedDemoInstructionCard::contentHeight(int width)
{
    if (QLayout *column = layout()) {
        column->activate();
        if (column->hasHeightForWidth())
            return column->totalHeightForWidth(width);
        return column->totalSizeHint().height();
    }
    return sizeHint().height();
}

// The buttons are opened first so that Tab can go on from the close button to the others. They
// stay open until the focus moves to a control outside the card.
void GuidedDemoInstructionCard::focusFirstButton()
{
    setButtonsReachable(true);
    m_close->setFocus(Qt::ShortcutFocusReason);
}

// Tries the remembered control first; its QPointer is null if that control was deleted in the
// meantime.
void GuidedDemoInstructionCard::giveFocusBack()
{
    QWidget *target = m_userControl;
    // The Tab bit is also part of the strong and wheel focus policies, so those controls pass,
    // while click-only ones do not.
    const auto usable = [this](const QWidget *widget) {
        return widget && widget != this && !isAncestorOf(widget) && widget->isVisible() &&
               widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
    };
    if (!usable(target)) {
        // The next control after the card's buttons, as Tab would reach it.
        target = nullptr;
        // The walk begins behind the card's last button and ends after one full round. If nothing
        // is usable, the target stays null and the focus is left where it is.
        QWidget *last = m_closeTour;
        for (QWidget *w = last->nextInFocusChain(); w && w != last; w = w->nextInFocusChain()) {
            if (usable(w)) {
                target = w;
                break;
            }
        }
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

// A Tab press is delivered to whichever control has the focus, so the filter has to sit on the
// application. It is there only while the card shows, because it sees every event of the program.
// Installing it on a repeated show adds no second entry.
void GuidedDemoInstructionCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
}

void GuidedDemoInstructionCard::hideEvent(QHideEvent *event)
{
    // This takes away only the application's filter. The one on the Escape scope stays, which is
    // why eventFilter tests the visibility there.
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

// Meant to be called once for a scope: a second call would add another F6 shortcut there, and Qt
// treats two equal active shortcuts as ambiguous and activates neither.
void GuidedDemoInstructionCard::serveTour(GuidedDemoManager &manager, QWidget &scope)
{
    connect(this, &GuidedDemoInstructionCard::closeRequested, &manager, &GuidedDemoManager::skip);
    connect(this, &GuidedDemoInstructionCard::skipRequested, &manager, &GuidedDemoManager::skip);
    // A tour that ended leaves no step behind: started again, its first step is told anew.
    connect(&manager, &GuidedDemoManager::stateChanged, this, [this, &manager] {
        if (!manager.activeDemoID())
            m_step.reset();
    });
    auto *toCard = new QShortcut(QKeySequence(Qt::Key_F6), &scope);
    // Limits F6 to a focus inside the scope; the default context would answer in the whole window.
    toCard->setContext(Qt::WidgetWithChildrenShortcut);
    // The card as context: the shortcut stays with the scope and goes quiet once the card is gone.
    connect(toCard, &QShortcut::activated, this, [this] {
        if (isVisible())
            focusFirstButton();
    });
}

// One scope is remembered at a time: after a second call, Escape in the earlier scope no longer
// matches in eventFilter.
void GuidedDemoInstructionCard::skipOnEscapeIn(QWidget &scope)
{
    m_escapeScope = &scope;
    scope.installEventFilter(this);
    m_keys->show();
}

void GuidedDemoInstructionCard::moveToEndOfTabOrder()
{
    QWidget *window = this->window();
    // The last control outside the card before the chain comes back to the window (setTabOrder
    // ignores widgets that never take the focus).
    QWidget *last = nullptr;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w != this && !isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
            last = w;
    }
    // With nothing to follow, or with the buttons already in place, the chain is left untouched,
    // so repeated calls cost little.
    if (!last || last->nextInFocusChain() == m_close)
        return;
    // setTabOrder passes over controls that take no focus.
    const bool reachable = m_close->focusPolicy() != Qt::NoFocus;
    setButtonsReachable(true);
    QWidget::setTabOrder(last, m_close);
    QWidget::setTabOrder(m_close, m_skip);
    QWidget::setTabOrder(m_skip, m_closeTour);
    // Put back as found: if the focus is among the buttons just now, Tab must still be able to
    // move between them.
    setButtonsReachable(reachable);
}

// Serves both the application, for Tab, and the Escape scope. A Tab press is only observed and
// goes on to its control; Escape in the scope is used up. Since returning true ends the delivery,
// a press seen through both filters asks to skip once.
bool GuidedDemoInstructionCard::eventFilter(QObject *watched, QEvent *event)
{
    // Tab and Backtab move the focus while their press is delivered: the card's buttons are in
    // the chain for that press, and stay there while the focus is among them.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        watched == QApplication::focusWidget()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            setButtonsReachable(true);
            // Runs from the event loop, after the press has moved the focus. If no control has the
            // focus then, the test fails too and the buttons are closed.
            QTimer::singleShot(0, this, [this] {
                if (!isAncestorOf(QApplication::focusWidget()))
                    setButtonsReachable(false);
            });
        }
    }
    // Key events a control ignored travel up to the scope: there Escape means "leave the tour".
    if (watched == m_escapeScope && event->type() == QEvent::KeyPress && isVisible()) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape with a modifier is left to the host.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            Q_EMIT skipRequested();
            // Using the event up keeps the host from also acting on it, as a dialog would by
            // closing.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GuidedDemoInstructionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen of 1.5 px lies half on each side of its path, so the path is moved in by 0.75. On a
    // card 320 px wide it runs from 0.75 to 319.25, and the stroke fills 0 to 320 without being
    // cut.
    const QRectF bounds = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    // Qt paints no background for this widget, so the window colour is laid down first and the bar
    // material over it.
    painter.fillPath(shape, Theme::colorFor(this, ThemeColor::windowBackground));
    painter.fillPath(shape, Theme::colorFor(this, ThemeColor::barMaterial));
    painter.setPen(QPen(Theme::faded(Theme::colorFor(this, ThemeColor::accent), 0.55), 1.5));
    painter.drawPath(shape);
}

// Escape pressed on one of the card's buttons climbs up to here when the button ignores it.
// Accepting it stops it from climbing on to the scope, where the filter would ask to skip a second
// time.
void GuidedDemoInstructionCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT skipRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
