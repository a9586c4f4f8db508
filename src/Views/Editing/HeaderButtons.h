#pragma once

#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>
#include <QWidget>

class QVariantAnimation;

// The editor header's own buttons, painted here so they look the same in both schemes. Each acts
// on Space, Return and Enter when focused.

// The pin toggle: "pin" or "pin.fill" at 14 px semibold in a 34×34 rounded square (radius 8) of
// the secondary colour at 0.1.
class PinButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    static constexpr int side = 34;

    explicit PinButton(QWidget *parent = nullptr);

    bool isPinned() const { return m_pinned; }
    // Symbol, help text and accessible name follow the pin.
    void setPinned(bool pinned);

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pinned = false;
};

// The Run button: its label in white at 14 px semibold on the accent, 34 high, 14 of padding at
// each side, radius 8; drawn at 0.6 while disabled.
class RunButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    static constexpr int height = 34;
    static constexpr int horizontalPadding = 14;

    explicit RunButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    qreal paintedOpacity() const { return isEnabled() ? 1.0 : 0.6; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// The delete button: "trash" in red on a capsule of red at 0.08 with a red border at 0.35. Its
// label is also its help text.
class DeleteButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    static constexpr int side = 34;

    explicit DeleteButton(QWidget *parent = nullptr);
    // Another editor's button: its own words and a square of `sideLength`.
    DeleteButton(const QString &label, int sideLength, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side = side;
};

// The "Saved" caption under the Run button. Its 14 px of height are always taken; only its
// opacity changes, so showing it moves nothing.
class SavedBadge : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 14;

    explicit SavedBadge(QWidget *parent = nullptr);

    qreal opacity() const { return m_opacity; }
    // Fades to the new opacity, or sets it at once when not animated.
    void setShown(bool shown, bool animated);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The fade is drawn in this many steps, not at every frame: each draw of the see-through badge
    // draws the window under it too, and a save shows it while the user types.
    static constexpr int fadeSteps = 5;

    qreal m_opacity = 0;
    int m_drawnStep = 0;
    QVariantAnimation *m_fade = nullptr;
};
