#pragma once

#include <QPainterPath>
#include <QWidget>

// A frameless window that floats above the others on every workspace, with a rounded background
// of its own around one content widget. Where a compositor runs the corners are see-through;
// where none does (plain X11, Xvfb) a see-through window paints black, so the window stays opaque
// and is cut to its rounded shape by a mask instead.
class FloatingPanelWindow : public QWidget {
    Q_OBJECT

public:
    enum class Activation {
        takesFocus,       // shown active, with the keyboard
        withoutActivating // shown without taking the keyboard; out of the task bar and pager
    };

    // Each panel has its own corner radius: the command bar's outline is rounder than a menu's
    // and the sidebar's rounder still.
    FloatingPanelWindow(Activation activation, int cornerRadius, QWidget *parent = nullptr);

    int cornerRadius() const { return m_cornerRadius; }

    QWidget *content() const { return m_content; }
    // Puts `content` inside the outline, in place of an earlier one.
    void setContent(QWidget *content);
    bool isTranslucent() const { return m_translucent; }

    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPainterPath roundedOutline(const QRectF &rect) const;

    QWidget *m_content = nullptr;
    int m_cornerRadius;
    bool m_translucent = false;
};
