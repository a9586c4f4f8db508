#pragma once

#include "Views/Style/Theme.h"

#include <QLabel>

// A label whose text takes a semantic colour (as text: Theme::textColor) and keeps it across scheme
// switches.
class ThemedLabel : public QLabel {
    Q_OBJECT

public:
    ThemedLabel(const QString &text, ThemeColor role, QWidget *parent = nullptr);

    ThemeColor role() const { return m_role; }
    void setRole(ThemeColor role);

private:
    void applyColor();

    ThemeColor m_role;
};
