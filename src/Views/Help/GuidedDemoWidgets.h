#pragma once

#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Style/Theme.h"

#include <QWidget>

class CapsuleBadge;
class HelpActionButton;
class HelpViewModel;
class QLabel;

// One demo on the Guided Demos page: symbol, title and description; duration and status; and a
// Start, Restart or disabled Coming Soon button. It follows the completed list.
class GuidedDemoCard : public QWidget {
    Q_OBJECT

public:
    GuidedDemoCard(GuidedDemoID demo, HelpViewModel &model, QWidget *parent = nullptr);

    GuidedDemoID demo() const { return m_demo; }
    HelpActionButton *button() const { return m_button; }
    CapsuleBadge *statusBadge() const { return m_status; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    GuidedDemoID m_demo;
    HelpViewModel &m_model;
    CapsuleBadge *m_status;
    HelpActionButton *m_button;
};

// The overview's first-run launcher: "Getting Started" with its line, and Start or Restart.
class GuidedDemoLauncher : public QWidget {
    Q_OBJECT

public:
    explicit GuidedDemoLauncher(HelpViewModel &model, QWidget *parent = nullptr);

    HelpActionButton *button() const { return m_button; }

private:
    void refresh();

    HelpViewModel &m_model;
    HelpActionButton *m_button;
};
