#pragma once

#include <QLineEdit>

// A line edit for a path. While it is not being edited, a path wider than the field is shown cut in
// the middle with "…", so that both its start and its name read, and its whole text is the tooltip;
// editing shows it whole as a line edit does.
class PathLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit PathLineEdit(QWidget *parent = nullptr);

    // Whether the text is shown cut now.
    bool isCut() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRect textArea() const;
    void refreshToolTip();
};
