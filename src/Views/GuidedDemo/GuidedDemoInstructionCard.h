#pragma once

#include "Views/GuidedDemo/GuidedDemoModel.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class AccessibilityAnnouncer;
class GuidedDemoManager;
class QAbstractButton;
class QLabel;
class QPushButton;
class QTimer;

// The tour's instruction card: "Step n of 4" with a close button, the step's title and
// explanation, an optional fallback message and a red error, then Skip Tour and, on the last step,
// Close Tour, and a line naming the keys. It never takes the focus by itself (the step's own
// control keeps it); the keyboard reaches its buttons through focusFirstButton (the hosts bind
// F6), Tab moves among them, Alt+S skips and Escape inside the card skips. Each new step is
// announced; its fallback message only once it has stayed a moment (fallbackGrace).
class GuidedDemoInstructionCard : public QWidget {
    Q_OBJECT

public:
    // The width the overlay gives it; inline in a sheet it takes the sheet's width.
    static constexpr int floatingWidth = 320;
    static constexpr int padding = 14;
    static constexpr int rowSpacing = 12;
    static constexpr qreal cornerRadius = 8;
    // A step's target is often a moment late (a list still filling, a screen opening, the window
    // not yet shown): the word of where to look is said only when it is still shown after this.
    static constexpr std::chrono::milliseconds fallbackGrace{1500};

    // `announcer` may be null; it must outlive the card.
    explicit GuidedDemoInstructionCard(AccessibilityAnnouncer *announcer, QWidget *parent = nullptr);

    void display(const GuidedDemoStep &step, const std::optional<QString> &fallbackMessage,
                 const std::optional<QString> &errorMessage);
    const std::optional<GuidedDemoStep> &step() const { return m_step; }
    // The height the card draws at `width`.
    int contentHeight(int width);
    // Moves the keyboard focus to the card's first button.
    void focusFirstButton();
    // Where the keyboard goes when it leaves the card (the card closes, or the focus reached it
    // without the user's F6 or Tab): the control the user was on, else the next one after the card.
    void giveFocusBack();
    // Close and Skip Tour skip `manager`'s tour, and F6 anywhere in `scope` (the card's host)
    // reaches the card while it shows. `manager` must outlive the card.
    void serveTour(GuidedDemoManager &manager, QWidget &scope);
    // Escape anywhere in `scope` that no control there used skips the tour while the card shows.
    void skipOnEscapeIn(QWidget &scope);
    // Puts the card's buttons after every other control of its window in the Tab order, so Tab
    // walks the screen first; called again whenever the window may have gained controls.
    void moveToEndOfTabOrder();

    QLabel *counterLabel() const { return m_counter; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *explanationLabel() const { return m_explanation; }
    QLabel *fallbackLabel() const { return m_fallback; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *keysLabel() const { return m_keys; }
    QAbstractButton *closeButton() const { return m_close; }
    QAbstractButton *skipButton() const { return m_skip; }
    QPushButton *closeTourButton() const { return m_closeTour; }

Q_SIGNALS:
    void closeRequested();
    void skipRequested();
    void primaryActionRequested(GuidedDemoAction action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setButtonsReachable(bool reachable);
    void tellFallback();

    AccessibilityAnnouncer *m_announcer;
    QTimer *m_fallbackGrace = nullptr;
    // The fallback message said while it has shown without a break.
    std::optional<QString> m_toldFallback;
    std::optional<GuidedDemoStep> m_step;
    QLabel *m_counter = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_explanation = nullptr;
    QLabel *m_fallback = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_keys = nullptr;
    QWidget *m_escapeScope = nullptr;
    // The last control outside the card that had the focus in the card's window.
    QPointer<QWidget> m_userControl;

    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_skip = nullptr;
    QPushButton *m_closeTour = nullptr;
};
