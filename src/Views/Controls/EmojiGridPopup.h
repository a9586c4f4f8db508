#pragma once

#include <QFrame>
#include <QList>

class QAbstractButton;

// Our stand-in for a character palette: a grid of common emoji below a control. A pick is
// reported and the grid closes; arrow keys move between cells, Enter or Space picks.
class EmojiGridPopup : public QFrame {
    Q_OBJECT

public:
    static constexpr int columns = 8;

    explicit EmojiGridPopup(QWidget *parent = nullptr);

    static const QStringList &emoji();
    QList<QAbstractButton *> cells() const { return m_cells; }

Q_SIGNALS:
    void picked(const QString &emoji);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QList<QAbstractButton *> m_cells;
};
