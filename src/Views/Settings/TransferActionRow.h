#pragma once

#include <QWidget>

class QPushButton;

// One action of the Transfer tab: a symbol tile, a title over a caption, and the button that does it,
// on a faint rounded background.
class TransferActionRow : public QWidget {
    Q_OBJECT

public:
    TransferActionRow(const QString &symbol, const QString &title, const QString &caption,
                      const QString &buttonText, QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_button = nullptr;
};
