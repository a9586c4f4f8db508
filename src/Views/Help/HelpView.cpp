#include "Views/Help/HelpView.h"

#include "Views/Controls/SeparatorLine.h"
#include "Views/Help/HelpPageBuilder.h"
#include "Views/Help/HelpTopicGrid.h"
#include "Views/Help/HelpViewModel.h"
#include "Views/Style/FocusVisibility.h"

#include <QScrollArea>
#include <QVBoxLayout>

HelpView::HelpView(GuidedDemoManager *guidedDemo, UrlOpener *urlOpener, bool navigationSidebarMinified,
                   int minifiedLeadingPadding, QWidget *parent)
    : QWidget(parent), m_model(new HelpViewModel(guidedDemo, urlOpener, this))
{
    setObjectName(QStringLiteral("HelpView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_grid = new HelpTopicGrid(this);
    m_grid->setContentsMargins(28 + (navigationSidebarMinified ? minifiedLeadingPadding : 0),
                               navigationSidebarMinified ? 10 : 24, 28, 14);
    m_layout->addWidget(m_grid);
    m_layout->addWidget(new SeparatorLine(Qt::Horizontal, this));

    connect(m_grid, &HelpTopicGrid::topicClicked, m_model, &HelpViewModel::selectTopic);
    connect(m_model, &HelpViewModel::selectedTopicChanged, this, [this](HelpTopic topic) {
        m_grid->setSelectedTopic(topic);
        showTopic(topic);
    });
    m_grid->setSelectedTopic(m_model->selectedTopic());
    showTopic(m_model->selectedTopic());
}

void HelpView::showTopic(HelpTopic topic)
{
    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("helpPageArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // Only the overview's diagram needs more width than a narrow column has (its step columns
    // keep 100 each); it scrolls sideways then rather than losing its right edge.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab goes straight to the page's own controls.
    area->setFocusPolicy(Qt::NoFocus);
    FocusVisibility::keepInView(area);
    area->setWidget(buildHelpPage(topic, *m_model));
    if (m_pageArea) {
        m_layout->replaceWidget(m_pageArea, area);
        delete m_pageArea;
    } else {
        m_layout->addWidget(area, 1);
    }
    m_pageArea = area;
    // A child added to a shown screen would otherwise appear only on a later turn of the loop.
    area->show();
    // New widgets join the end of the window's focus chain; Tab goes from the chips to the page's
    // controls in reading order, whatever the window built after this screen.
    QWidget *previous = m_grid->chips().constLast();
    for (QWidget *control : area->widget()->findChildren<QWidget *>()) {
        if (!(control->focusPolicy() & Qt::TabFocus))
            continue;
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
}
