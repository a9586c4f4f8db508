#pragma once

#include "Views/Help/HelpTopic.h"

#include <QWidget>

class GuidedDemoManager;
class HelpTopicGrid;
class HelpViewModel;
class QScrollArea;
class QVBoxLayout;
class UrlOpener;

// The help screen: the topic grid, a divider and the selected topic's page in a scroll area that
// is built anew for every topic, so each page starts at the top with nothing left of the last.
class HelpView : public QWidget {
    Q_OBJECT

public:
    // `minifiedLeadingPadding` moves the grid right while the navigation sidebar is minified (the
    // main window passes 52). The manager and the opener may be missing (see HelpViewModel).
    HelpView(GuidedDemoManager *guidedDemo, UrlOpener *urlOpener, bool navigationSidebarMinified,
             int minifiedLeadingPadding, QWidget *parent = nullptr);

    HelpViewModel &model() const { return *m_model; }
    HelpTopicGrid *topicGrid() const { return m_grid; }
    QScrollArea *pageArea() const { return m_pageArea; }

private:
    void showTopic(HelpTopic topic);

    HelpViewModel *m_model;
    HelpTopicGrid *m_grid;
    QVBoxLayout *m_layout;
    QScrollArea *m_pageArea = nullptr;
};
