#pragma once

#include <QWidget>

class QVBoxLayout;

// The card every section of the prompt editor sits in: its content padded 16 on a rounded
// rectangle (radius 12) in the control background, outlined by the rounded border at 0.15. The
// card stretches to the column's width; its content keeps to the leading edge.
class SectionCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 16;
    static constexpr qreal cornerRadius = 12;
    static constexpr qreal borderOpacity = 0.15;

    // `spacing` is the gap between the content's rows.
    explicit SectionCard(int spacing = 0, QWidget *parent = nullptr);

    // The vertical stack the section fills.
    QVBoxLayout *contentLayout() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_content;
};
