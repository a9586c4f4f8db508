#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>

class QFrame;
class QLabel;

// A small "i" button that explains something: the text is its tooltip, and each press opens or
// closes a popover with the same text below the button. A click outside closes the popover.
class InfoHelpIcon : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int buttonSize = 20;
    static constexpr int popoverWidth = 260;
    static constexpr int popoverPadding = 12;

    InfoHelpIcon(const QString &title, const QString &text, QWidget *parent = nullptr);
    ~InfoHelpIcon() override;

    QString title() const { return m_title; }
    QString text() const { return m_text; }

    bool isShowingInfo() const { return m_isShowingInfo; }
    void setShowingInfo(bool showing);
    // The popover while it is shown, else null.
    QFrame *popover() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void showingInfoChanged(bool showing);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    // Only the circle inscribed in the button answers clicks.
    bool hitButton(const QPoint &pos) const override;

private:
    void openPopover();
    void popoverClosed();

    QString m_title;
    QString m_text;
    bool m_isShowingInfo = false;
    bool m_focusFromKeyboard = false;
    QPointer<QFrame> m_popover;
};
