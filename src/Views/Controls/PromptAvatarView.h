#pragma once

#include <QWidget>

// The generic prompt avatar: a text symbol on a faint rounded square.
class PromptAvatarView : public QWidget {
    Q_OBJECT

public:
    explicit PromptAvatarView(qreal size, QWidget *parent = nullptr);

    qreal avatarSize() const { return m_size; }
    qreal cornerRadius() const { return m_size * 0.28; }
    qreal symbolPointSize() const { return m_size * 0.42; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};
