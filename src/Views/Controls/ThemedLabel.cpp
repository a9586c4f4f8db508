#include "Views/Controls/ThemedLabel.h"

#include "Views/Style/SchemeFollower.h"

ThemedLabel::ThemedLabel(const QString &text, ThemeColor role, QWidget *parent) : QLabel(parent), m_role(role)
{
    // Labels show names, paths and messages that may come from outside: never guessed as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    applyColor();
    SchemeFollower::follow(this, [this] { applyColor(); });
}

void ThemedLabel::setRole(ThemeColor role)
{
    m_role = role;
    applyColor();
}

void ThemedLabel::applyColor()
{
    const QColor wanted = Theme::textColorFor(this, m_role);
    if (palette().color(QPalette::WindowText) == wanted)
        return;
    QPalette adjusted = palette();
    adjusted.setColor(QPalette::WindowText, wanted);
    setPalette(adjusted);
}
