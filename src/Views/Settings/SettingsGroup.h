#pragma once

#include <QWidget>

class QVBoxLayout;

// A titled group of settings: the title, a description that wraps, and a rounded box with a
// separator-coloured border holding the group's controls.
class SettingsGroup : public QWidget {
    Q_OBJECT

public:
    SettingsGroup(const QString &title, const QString &description, QWidget *parent = nullptr);

    // Where the controls go, top to bottom, 12 apart.
    QVBoxLayout *content() const { return m_content; }
    QWidget *box() const { return m_box; }

private:
    QWidget *m_box = nullptr;
    QVBoxLayout *m_content = nullptr;
};
