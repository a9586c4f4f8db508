#pragma once

#include "Models/RunStatus.h"

#include <QTimer>
#include <QWidget>

class QPainter;

// A run's status in 12 × 12 pixels: a small spinner while running, the "clock" symbol while
// queued, otherwise an 8-pixel dot in the status colour (green succeeded, red failed, orange timed
// out, yellow skipped, secondary for stopped). The status label is its accessible name and tooltip.
class RunStatusDot : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 12;
    static constexpr int spinnerPhases = 8;

    explicit RunStatusDot(RunStatus status, QWidget *parent = nullptr);

    RunStatus status() const { return m_status; }
    void setStatus(RunStatus status);
    // Whether the spinner turns (running, and shown).
    bool isSpinning() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return {side, side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the indicator centred in `rect` as the widget draws itself, in the colours of
    // `palette`'s scheme; `spinnerPhase` is the spinner's step. For item delegates, which paint
    // rows without widgets.
    static void paint(QPainter &painter, const QRectF &rect, RunStatus status, const QPalette &palette,
                      int spinnerPhase = 0);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateSpinner();

    RunStatus m_status;
    int m_phase = 0;
    QTimer m_timer;
};
