/*
 * Builds the demo cards and the first-run launcher, and keeps their buttons in step with the
 * completed demos. Each constructor lays out its widgets once with an empty button, and refresh
 * then fills in whatever depends on completion. A click only calls startDemo on the model; the
 * button changes later, when completedDemosChanged brings refresh round again. Both classes hold
 * the model by reference, so it must outlive them.
 */
#include "Views/Help/GuidedDemoWidgets.h"

#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/SectionIconTile.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Help/GuidedDemoCardRules.h"
#include "Views/Help/HelpBlocks.h"
#include "Views/Help/HelpContent.h"
#include "Views/Help/HelpViewModel.h"
#include "Views/Style/Accessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

GuidedDemoCard::GuidedDemoCard(GuidedDemoID demo, HelpViewModel &model, QWidget *parent)
    : QWidget(parent), m_demo(demo), m_model(model)
{
    const GuidedDemoCardInfo info = guidedDemoCardInfo(demo);
    // The demo's raw value in the name lets one card be told from another.
    setObjectName(QStringLiteral("guidedDemoCard-") + rawValue(demo));
    setMinimumHeight(166);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    // This row has no parent until it is added to the card's layout, which then also adopts the
    // labels that were created without one.
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new SectionIconTile(info.symbolName, info.tint, {36, 8, 16}, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(helpText(info.title, TextStyle::headline));
    texts->addWidget(helpText(info.description, TextStyle::callout, ThemeColor::secondaryLabel));
    top->addLayout(texts, 1);
    top->addSpacing(8);
    layout->addLayout(top);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(8);
    auto *duration = new QHBoxLayout;
    duration->setSpacing(4);
    // Sized from the caption font, so the clock matches the duration text beside it.
    duration->addWidget(new SymbolView(QStringLiteral("clock"), Theme::font(TextStyle::caption).pixelSize(),
                                       SymbolWeight::regular, ThemeColor::secondaryLabel, this));
    duration->addWidget(
        helpText(info.durationLabel, TextStyle::caption, ThemeColor::secondaryLabel, std::nullopt, false));
    middle->addLayout(duration);
    middle->addStretch(1);
    QFont badgeFont = Theme::font(TextStyle::caption);
    badgeFont.setWeight(QFont::DemiBold);
    // Created without text; refresh sets both text and tint.
    m_status = new CapsuleBadge(QString(), badgeFont, QSize(14, 6), this);
    middle->addWidget(m_status);
    layout->addLayout(middle);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_button = new HelpActionButton(QString(), this);
    bottom->addWidget(m_button);
    layout->addLayout(bottom);
    // Takes up the spare height when the card is taller than its content, which keeps the rows
    // together at the top.
    layout->addStretch(1);

    // An announcement's button is disabled, so only a demo with steps is ever started.
    connect(m_button, &QAbstractButton::clicked, this, [this] { m_model.startDemo(m_demo); });
    connect(&model, &HelpViewModel::completedDemosChanged, this, &GuidedDemoCard::refresh);
    // Must come after m_status and m_button are created, since refresh uses both.
    refresh();
}

// Asks the model for completion instead of taking it from the signal, so the constructor can use
// the same path for the first fill.
void GuidedDemoCard::refresh()
{
    const GuidedDemoCardState state = guidedDemoCardState(m_demo, m_model.isCompleted(m_demo));
    m_status->setText(state.statusText);
    m_status->setTint(state.statusColor);
    m_button->setText(state.buttonTitle);
    m_button->setProminent(state.prominent);
    m_button->setEnabled(state.enabled);
    // Comes after the text and style are set, so the layout measures the finished button; "Coming
    // Soon" needs more width than "Start".
    m_button->updateGeometry();
    Accessibility::setLabel(m_button, state.buttonTitle);
    // Which demo it starts: every card's button reads alike.
    Accessibility::setHint(m_button, guidedDemoCardInfo(m_demo).title);
}

void GuidedDemoCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole border inside the
    // widget: at a width of 200 the path runs from 0.5 to 199.5 and the stroke from 0 to 200.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Colours are looked up on each paint, not stored, so a repaint picks up the current ones.
    painter.setBrush(Theme::colorFor(this, ThemeColor::controlBackground));
    painter.setPen(QPen(Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.15), 1));
    painter.drawRoundedRect(frame, 8, 8);
}

GuidedDemoLauncher::GuidedDemoLauncher(HelpViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(helpText(HelpPages::launcherTitle, TextStyle::headline));
    texts->addWidget(helpText(HelpPages::launcherDetail, TextStyle::callout, ThemeColor::secondaryLabel));
    layout->addLayout(texts, 1);
    layout->addStretch(0);
    m_button = new HelpActionButton(QString(), this);
    m_button->setObjectName(QStringLiteral("guidedDemoLauncherButton"));
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(m_button, &QAbstractButton::clicked, this,
            [this] { m_model.startDemo(GuidedDemoID::gettingStarted); });
    connect(&model, &HelpViewModel::completedDemosChanged, this, &GuidedDemoLauncher::refresh);
    // Last, because refresh writes to m_button.
    refresh();
}

void GuidedDemoLauncher::refresh()
{
    const QString title = guidedDemoLauncherButtonTitle(m_model.isCompleted(GuidedDemoID::gettingStarted));
    // The ampersand marks the first letter as the keyboard mnemonic, S for Start and R for
    // Restart, where the platform supports them. The accessible label below gets the title without
    // it.
    m_button->setText(QLatin1Char('&') + title);
    m_button->updateGeometry();
    Accessibility::setLabel(m_button, title);
    // The button says only Start or Restart, so the hint carries the launcher's title.
    Accessibility::setHint(m_button, HelpPages::launcherTitle);
}
