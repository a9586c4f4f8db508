#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of segments of which one is chosen (a tab picker, a choice of edges). It is one stop for
// Tab; Left and Right (and Home and End) choose the neighbouring segment, and a click chooses
// any. The accessible value is the chosen segment's title. `activated` reports the user's
// choices only; setCurrentIndex changes it quietly.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(const QStringList &titles, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    int count() const;
    QAbstractButton *segment(int index) const;

Q_SIGNALS:
    void activated(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void choose(int index);

    QButtonGroup *m_group = nullptr;
    int m_current = -1;
};
