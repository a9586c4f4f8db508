#pragma once

#include "Models/PromptColorToken.h"
#include "Views/Controls/EmojiGridPopup.h"
#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>
#include <QPointer>

class QLineEdit;

// A project's emoji on a tile tinted with its colour. A click focuses a hidden capture field and
// opens the emoji grid; whatever lands in the field (a pick, or typing) is trimmed and reduced to
// its last character ("📁" when nothing is left), stored, and the field is emptied and left.
class ProjectEmojiPicker : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    static QString fallbackEmoji() { return QStringLiteral("\U0001F4C1"); }
    // What the tile shows and a pick stores for `text`.
    static QString shownText(const QString &text, const QString &fallback = fallbackEmoji());

    ProjectEmojiPicker(const QString &emoji, PromptColorToken colorToken, qreal size,
                       QWidget *parent = nullptr);

    // The bound text as given (untrimmed).
    QString emoji() const { return m_emoji; }
    // From the bound value; does not signal.
    void setEmoji(const QString &emoji);
    void setColorToken(PromptColorToken token);

    QString shownText() const { return shownText(m_emoji); }
    qreal tileSize() const { return m_size; }
    qreal fontSize() const { return m_size * 0.5; }
    qreal cornerRadius() const { return m_size * 0.28; }

    QLineEdit *captureField() const { return m_captureField; }
    // The open grid, or null.
    EmojiGridPopup *grid() const { return m_grid; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A pick was stored: the new value of the bound text.
    void emojiPicked(const QString &emoji);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void openGrid();
    void receivePick(const QString &fieldText);
    void finishPick();
    void refreshAccessibility();

    QString m_emoji;
    PromptColorToken m_colorToken;
    qreal m_size;
    QLineEdit *m_captureField = nullptr;
    QPointer<EmojiGridPopup> m_grid;
    bool m_openedByKeyboard = false;
};
