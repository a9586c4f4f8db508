#pragma once

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Style/Theme.h"

#include <QPushButton>

#include <optional>

class SchemeFollower;

// A bordered push button of a text and a symbol; the symbol follows the scheme (and a tint, for
// the prominent stop button).
class SymbolPushButton : public ReturnKeyButton<QPushButton> {
    Q_OBJECT

public:
    SymbolPushButton(const QString &text, const QString &symbolName, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    // A filled button in `tint` with white text and symbol.
    void setProminentTint(ThemeColor tint);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshLook();

    QString m_symbolName;
    std::optional<ThemeColor> m_prominentTint;
    SchemeFollower *m_follower = nullptr;
    QColor m_iconColor;
    qreal m_iconRatio = 0;
};
