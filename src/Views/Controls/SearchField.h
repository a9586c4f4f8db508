#pragma once

#include <QWidget>

class QAbstractButton;
class QLineEdit;

// A list's search field: a faint rounded box holding a magnifying glass, a borderless line edit
// and a clear button that shows only while there is a query. The host connects the edit's
// textEdited and the button's clicked to its model, and shows the model's query with showQuery.
class SearchField : public QWidget {
    Q_OBJECT

public:
    // The lists draw their fields slightly differently; each keeps its own look.
    struct Look {
        // The box's corners: the continuous curve of the other surfaces, or a circular arc.
        bool continuousCorners = true;
        // Space on each side of the clear button's symbol, and the inset of its focus ring.
        int clearMargin = 2;
        qreal clearRingInset = 1;
        // A clear button that only Tab reaches and that rings only then; otherwise a click
        // focuses it too, it rings for any focus, darkens while pressed and Return presses it.
        bool clearOnlyFromTab = false;
        // Space inside the box on the left and right, and between the glass, the text and the
        // clear button; a narrow field (the prompt sidebar's) keeps less.
        int sidePadding = 10;
        int spacing = 8;
    };

    explicit SearchField(const Look &look, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QAbstractButton *clearButton() const { return m_clear; }

    // Shows `query` without reporting it as an edit, and the clear button while it is not empty.
    void showQuery(const QString &query);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QLineEdit *m_edit = nullptr;
    QAbstractButton *m_clear = nullptr;
};
