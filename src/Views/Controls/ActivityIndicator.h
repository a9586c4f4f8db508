/*
 * Declares a widget of fixed size whose timer moves a phase on, from which the paint event works
 * out how strong each spoke is.
 */
#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate progress spinner; it turns only while shown.
class ActivityIndicator : public QWidget {
    Q_OBJECT

public:
    explicit ActivityIndicator(int size = 16, QWidget *parent = nullptr);

    bool isSpinning() const { return m_timer.isActive(); }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    // The strongest spoke, 0 to 7, clockwise from the top.
    int m_phase = 0;
    QTimer m_timer;
};
