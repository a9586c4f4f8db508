#pragma once

#include "Models/PromptColorToken.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

class ColorListPopup;

// A project's colour: a swatch button that opens the list of the eight colours below itself.
// Picking a row stores its token and closes the list.
class ProjectColorPicker : public QAbstractButton {
    Q_OBJECT

public:
    ProjectColorPicker(PromptColorToken selection, qreal size, QWidget *parent = nullptr);

    PromptColorToken selection() const { return m_selection; }
    // From the bound value; does not signal.
    void setSelection(PromptColorToken selection);

    bool isPresented() const;
    void setPresented(bool presented);
    // The open list, or null.
    ColorListPopup *list() const { return m_list; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user picked a row (also the one already selected).
    void picked(PromptColorToken token);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshAccessibility();

    PromptColorToken m_selection;
    qreal m_size;
    QPointer<ColorListPopup> m_list;
};

// The list of colours: one row per token in token order, a checkmark on the selected one.
class ColorListPopup : public QFrame {
    Q_OBJECT

public:
    ColorListPopup(PromptColorToken selection, QWidget *parent = nullptr);

    QList<QAbstractButton *> rows() const { return m_rows; }

Q_SIGNALS:
    void picked(PromptColorToken token);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QList<QAbstractButton *> m_rows;
    int m_selectedRow = 0;
};
