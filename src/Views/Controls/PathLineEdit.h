#pragma once

#include <QLineEdit>

// A line edit for a path (or another name whose both ends matter, such as a prompt code). While it
// is not being edited, a text wider than the field is shown cut in the middle with "…", so that
// both its start and its end read, and its whole text leads the tooltip; editing shows it whole as
// a line edit does.
class PathLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit PathLineEdit(QWidget *parent = nullptr);

    // Whether the text is shown cut now.
    bool isCut() const;
    // The tooltip while the text is shown whole; under the whole text while it is cut.
    void setRestingToolTip(const QString &toolTip);
    // Asks for the width its whole text (or placeholder) takes, as the text changes, in place of
    // a line edit's usual width: a layout then gives it room as far as it has any, and it is cut
    // only where the room runs out.
    void setWidthFollowsText(bool follows);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRect textArea() const;
    void refreshToolTip();

    QString m_restingToolTip;
    bool m_widthFollowsText = false;
};
