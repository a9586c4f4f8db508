/*
 * Shows the current AI profile choice as a button and brings up the picker for changing it. The
 * state lives in PromptProfileSelection: a click flips its picker flag, and the signal for that
 * flag opens or closes the popover. Its changed signal runs refresh, which rewrites the summary,
 * the accessibility value and the two notes below the button.
 */
#include "Views/PromptEditor/AIProfileSection.h"

#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/PromptEditor/ProfilePickerPopover.h"
#include "Views/PromptEditor/ProfileSummaryView.h"
#include "Views/PromptEditor/PromptProfileSelection.h"
#include "Views/PromptEditor/RoundedBorder.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

ProfileButton::ProfileButton(QWidget *parent)
    : ReturnKeyButton(parent), m_summary(new ProfileSummaryView(this))
{
    setObjectName(QStringLiteral("aiProfileButton"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Accessibility::setLabel(this, tr("Choose AI profile"));
    // Mouse events over the summary go to the button, as if the child were not there.
    m_summary->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *chevron = new SymbolView(QStringLiteral("chevron.down"), 10, SymbolWeight::semibold,
                                   ThemeColor::secondaryLabel, this);
    // The size hints read this layout back through layout(), which would be null if the row were
    // not installed on the button.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(m_summary, 1);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

QSize ProfileButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize ProfileButton::minimumSizeHint() const
{
    // The width may shrink to 120 whatever the summary asks for, while the height stays that of
    // the full row.
    return {120, layout()->sizeHint().height()};
}

void ProfileButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::colorFor(this, ThemeColor::controlBackground));
    // Fill, outline and focus ring are painted in this order, so the ring lies on top. The summary
    // and the chevron are children and paint over all three.
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    RoundedBorder::paint(painter, QRectF(rect()), QSizeF(8, 8), 0.16, this);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), 8);
}

AIProfileSection::AIProfileSection(PromptProfileSelection &selection, QWidget *parent)
    : QWidget(parent), m_selection(selection), m_button(new ProfileButton(this)),
      m_noProfiles(new ThemedLabel(tr("No profiles. Create one in the AI Profiles section."),
                                   ThemeColor::secondaryLabel, this)),
      m_availability(new ThemedLabel(QString(), ThemeColor::orange, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *title = new ThemedLabel(tr("AI Profile"), ThemeColor::label, this);
    title->setFont(Theme::font(TextStyle::headline));
    m_noProfiles->setFont(Theme::font(TextStyle::caption));
    m_availability->setFont(Theme::font(TextStyle::caption));
    m_availability->setWordWrap(true);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(title);
    stack->addWidget(m_button);
    stack->addWidget(m_noProfiles);
    stack->addWidget(m_availability);

    // The popover is not touched here: a click while the flag is set asks for a close, and
    // showPicker acts on the signal.
    connect(m_button, &QAbstractButton::clicked, this,
            [this] { m_selection.setShowProfilePicker(!m_selection.showProfilePicker()); });
    connect(&m_selection, &PromptProfileSelection::showProfilePickerChanged, this,
            &AIProfileSection::showPicker);
    connect(&m_selection, &PromptProfileSelection::changed, this, &AIProfileSection::refresh);
    // The signals report only later changes, so the first contents are filled in here.
    refresh();
}

void AIProfileSection::refresh()
{
    const std::optional<AIProfile> shown = m_selection.selectedProfile();
    // Three cases: a profile is chosen; no profile is itself the choice, which the summary draws
    // in its own way for an empty value; or nothing valid is chosen, which gets an explicit text.
    if (shown)
        m_button->summary()->setProfile(shown);
    else if (m_selection.isProfileSelected(std::nullopt)) // the runtime choice
        m_button->summary()->setProfile(std::nullopt);
    else
        m_button->summary()->setProfile(std::nullopt, tr("No AI profile selected"), QString());
    Accessibility::setValue(m_button, m_selection.profileAccessibilityValue());
    m_noProfiles->setVisible(m_selection.profiles().isEmpty());
    const std::optional<QString> problem = m_selection.availabilityMessage();
    m_availability->setText(problem.value_or(QString()));
    // Hidden rather than left blank, because a hidden widget takes no room in the stack.
    m_availability->setVisible(problem.has_value());
}

void AIProfileSection::showPicker(bool show)
{
    if (!show) {
        if (m_popover)
            m_popover->close();
        return;
    }
    // A second request while a popover exists adds no other one. The guarded pointer turns null
    // when the popover is deleted, and the next request then builds a new one.
    if (m_popover)
        return;
    m_popover = new ProfilePickerPopover(m_selection, this);
    m_popover->popUp(m_button);
}
