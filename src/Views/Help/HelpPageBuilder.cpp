/*
 * Assembles a help page from the topic's data and the folder's widgets. buildHelpPage() makes the
 * page and its header, then switches on the topic: three topics have a function of their own, and
 * the others draw their data sections one after another. Each function appends to the same
 * vertical layout, so the order of calls is the order on screen. The page owns its widgets through
 * their Qt parents, while the view model is only passed by reference and stays the caller's.
 */
#include "Views/Help/HelpPageBuilder.h"

#include "Views/Controls/CardGridLayout.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Help/GuidedDemoWidgets.h"
#include "Views/Help/HelpBlocks.h"
#include "Views/Help/HelpContent.h"
#include "Views/Help/HelpOverviewWidgets.h"
#include "Views/Help/HelpViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Takes no page content: below the header this page draws the launcher and the two lists of
// HelpOverviewContent, so a section added to the overview's data would not appear here.
void addOverview(QVBoxLayout &page, HelpViewModel &model, QWidget *parent)
{
    auto *demos = new HelpSection(HelpPages::guidedDemosSectionTitle, parent);
    demos->card()->contentLayout()->addWidget(new GuidedDemoLauncher(model, demos->card()));
    page.addWidget(demos);

    HelpCard *howItWorks = helpOverviewCard(QStringLiteral("point.3.connected.trianglepath.dotted"),
                                            ThemeColor::blue, HelpOverviewText::howItWorksTitle, parent);
    howItWorks->setObjectName(QStringLiteral("howItWorksCard"));
    // A nested layout, so the 16 between steps and callout does not depend on the card's own
    // content spacing.
    auto *body = new QVBoxLayout;
    body->setSpacing(16);
    body->addWidget(new HelpStepsRow(howItWorksSteps(), howItWorks));
    body->addWidget(new HelpChainingCallout(howItWorks));
    howItWorks->contentLayout()->addLayout(body);
    page.addWidget(howItWorks);

    HelpCard *workflows = helpOverviewCard(QStringLiteral("lightbulb.fill"), ThemeColor::yellow,
                                           HelpOverviewText::exampleWorkflowsTitle, parent);
    workflows->setObjectName(QStringLiteral("exampleWorkflowsCard"));
    auto *grid = new QWidget(workflows);
    auto *gridLayout = new CardGridLayout(grid);
    // Fixed at two columns, so the four example workflows fill two rows.
    gridLayout->setColumnCount(2);
    gridLayout->setSpacing(18);
    gridLayout->setRowSpacing(16);
    for (const HelpOverviewUseCase &useCase : exampleWorkflows())
        gridLayout->addWidget(new HelpWorkflowCard(useCase, grid));
    workflows->contentLayout()->addWidget(grid);
    page.addWidget(workflows);
}

void addGuidedDemos(QVBoxLayout &page, const HelpPageContent &content, HelpViewModel &model, QWidget *parent)
{
    auto *grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("guidedDemoGrid"));
    auto *gridLayout = new CardGridLayout(grid);
    gridLayout->setSpacing(14);
    gridLayout->setAdaptive({260, 0});
    // A demo added to the GuidedDemoID cases gets its card here without further work; the data
    // sections follow below the grid.
    for (const GuidedDemoID demo : allCases<GuidedDemoID>())
        gridLayout->addWidget(new GuidedDemoCard(demo, model, grid));
    page.addWidget(grid);
    for (const HelpSectionContent &section : content.sections)
        page.addWidget(helpSection(section, parent));
}

void addSafetyAndLegal(QVBoxLayout &page, HelpViewModel &model, QWidget *parent)
{
    auto *section = new HelpSection(HelpPages::automationSafetyTitle, parent);
    HelpCard *card = section->card();

    auto *notice = new QHBoxLayout;
    notice->setSpacing(12);
    // Qt's pixelSize() is -1 for a font set in points, so the symbol's size relies on
    // Theme::font() setting pixels.
    notice->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"),
                                     Theme::font(TextStyle::title3).pixelSize(), SymbolWeight::regular,
                                     ThemeColor::orange, card),
                      0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addWidget(
        helpText(HelpPages::safetyNoticeTitle, TextStyle::subheadline, ThemeColor::label, QFont::DemiBold));
    texts->addWidget(helpText(HelpPages::safetyNoticeBody, TextStyle::callout, ThemeColor::secondaryLabel));
    notice->addLayout(texts, 1);
    card->contentLayout()->addLayout(notice);

    card->contentLayout()->addWidget(new SeparatorLine(Qt::Horizontal, card));

    auto *links = new QHBoxLayout;
    links->setSpacing(18);
    links->addStretch(1);
    // "&&" shows the title's own ampersand; the single "&" before a letter is the mnemonic.
    auto *privacy = new HelpLinkButton(QStringLiteral("&Privacy Policy"), card);
    privacy->setObjectName(QStringLiteral("privacyPolicyLink"));
    auto *terms = new HelpLinkButton(QStringLiteral("&Terms && Conditions"), card);
    terms->setObjectName(QStringLiteral("termsLink"));
    // The model is the receiver, so Qt ends these connections when either the button or the model
    // is destroyed.
    QObject::connect(privacy, &QAbstractButton::clicked, &model, &HelpViewModel::openPrivacyPolicy);
    QObject::connect(terms, &QAbstractButton::clicked, &model, &HelpViewModel::openTerms);
    links->addWidget(privacy);
    links->addWidget(terms);
    links->addStretch(1);
    card->contentLayout()->addLayout(links);

    page.addWidget(section);
}

// The page in its scroll area: as tall as its texts at the width it gets. Its layout's own minimum
// adds up the wrapped texts at guessed widths, which would leave blank space to scroll through.
class HelpPage : public QWidget {
public:
    using QWidget::QWidget;

    // Needs a layout in place, which buildHelpPage() installs directly after creating the page.
    // The width keeps the layout's minimum; only the height is given up.
    QSize minimumSizeHint() const override { return QSize(layout()->minimumSize().width(), 0); }
};

} // namespace

QWidget *buildHelpPage(HelpTopic topic, HelpViewModel &model, QWidget *parent)
{
    auto *page = new HelpPage(parent);
    page->setObjectName(QStringLiteral("helpPage-") + rawValue(topic));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 18, 28, 24);
    layout->setSpacing(18);
    // Fetched for every topic, since the header's title and subtitle come from it even where the
    // rest is built by hand.
    const HelpPageContent content = HelpPages::forTopic(topic);
    layout->addWidget(new HelpPageHeader(content.title, content.subtitle, page));
    switch (topic) {
    case HelpTopic::overview:
        addOverview(*layout, model, page);
        break;
    case HelpTopic::guidedDemos:
        addGuidedDemos(*layout, content, model, page);
        break;
    case HelpTopic::safetyAndLegal:
        addSafetyAndLegal(*layout, model, page);
        break;
    // A new topic lands here and needs only its data; it takes a case of its own once it holds
    // more than data sections.
    default:
        for (const HelpSectionContent &section : content.sections)
            layout->addWidget(helpSection(section, page));
        break;
    }
    // Absorbs spare height below the last section, so a short page stays packed at the top.
    layout->addStretch(1);
    return page;
}
