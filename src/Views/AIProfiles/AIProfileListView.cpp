/*
 * Builds the profile list column and connects it to AIProfileViewModel in both directions. Typing,
 * selecting, creating and deleting leave the column through callbacks into the view model, and the
 * view model's signals come back to reload the rows or move the selection. The row widgets are
 * drawn from the list model's snapshot, so whatever changes a row's content has to trigger a
 * reload. Delete only raises a question here; the presenter asks it, and the view model does the
 * work.
 */
#include "Views/AIProfiles/AIProfileListView.h"

#include "Backends/AIProfileAvailabilityService.h"
#include "Views/AIProfiles/AIProfileListModel.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/Controls/SelectedRowLook.h"
#include "Views/Controls/SymbolView.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A 9-px capsule badge: "API", "CLI" or "Default".
CapsuleBadge *rowBadge(const QString &text, QWidget *parent)
{
    // The object name includes the text, for example "badge:CLI", so each kind of badge can be
    // found by name within a row.
    auto *badge = new CapsuleBadge(text, Theme::font(9, QFont::DemiBold), QSize(10, 2), parent);
    badge->setObjectName(QStringLiteral("badge:") + text);
    return badge;
}

// One profile's row: name, provider line with badges, and the availability message when the
// chosen provider cannot run.
QWidget *makeProfileRow(const AIProfile &profile, const AIProfileAvailability &status, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("profileRow"));
    // Clicks pass through to the list underneath, which handles selection; otherwise the row would
    // take them itself.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(8, 5, 8, 5);
    column->setSpacing(2);
    auto *name = new ElidedLabel(QString(), Theme::font(13, QFont::DemiBold), ThemeColor::label,
                                 ElidedLabel::rowText(), row);
    name->setObjectName(QStringLiteral("profileName"));
    name->setText(profile.displayName());
    column->addWidget(name);

    // The backend field alone cannot tell whether a provider was picked, because a new profile
    // already carries claudeCLI. This flag keeps such a row from showing a CLI badge or a status
    // for a provider nobody chose.
    const bool chosen = profile.providerSelected();
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    auto *provider = new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                                     ElidedLabel::rowText(), row);
    provider->setObjectName(QStringLiteral("profileProvider"));
    provider->setText(chosen ? profile.backendSummary() : QStringLiteral("Select your provider"));
    // The preferred width may shrink, so a long summary is shortened in a narrow column while the
    // badges keep their place beside it.
    provider->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    line->addWidget(provider, 0);
    if (chosen)
        line->addWidget(rowBadge(profile.backend == AIBackend::openAICompatibleAPI ? QStringLiteral("API")
                                                                                   : QStringLiteral("CLI"),
                                 row));
    // Does not depend on a chosen provider: the first profile ever created shows "Select your
    // provider" with a Default badge and no CLI badge.
    if (profile.isDefault)
        line->addWidget(rowBadge(QStringLiteral("Default"), row));
    line->addStretch(1);
    column->addLayout(line);

    // The label is created only when needed, so a row without a problem is one line shorter and
    // row heights differ.
    if (chosen && status.isUnavailable()) {
        auto *message = new ElidedLabel(QString(), Theme::font(11, QFont::Normal), ThemeColor::orange,
                                        ElidedLabel::rowText(), row);
        message->setObjectName(QStringLiteral("profileAvailability"));
        message->setText(status.message);
        column->addWidget(message);
    }
    // Has to stay after the last child is created, since it hides only the widgets that exist now.
    // Assistive tools get the row's text from the list model's accessible role, so the parts need
    // not be read out as well.
    for (QWidget *child : row->findChildren<QWidget *>())
        Accessibility::setHidden(child);
    return row;
}

// Hands the list one widget per profile. It keeps its own reference to the concrete model because
// it needs profile() and status().
class AIProfileRowDelegate final : public LibraryRowDelegateFor<QWidget> {
public:
    AIProfileRowDelegate(AIProfileListModel &model, QObject *parent)
        : LibraryRowDelegateFor<QWidget>(model, parent), m_model(model)
    {
    }

protected:
    QWidget *makeRow(int item) const override
    {
        return makeProfileRow(m_model.profile(item), m_model.status(item), nullptr);
    }

    // The leading :: matters: without it the name would find this method, which would then call
    // itself without end.
    void showRowSelected(QWidget &row, bool selected) const override { ::showRowSelected(row, selected); }

private:
    AIProfileListModel &m_model;
};

} // namespace

// Only draws the row and has no click handling of its own. The list receives the click and the
// column's onNewRow creates the profile.
NewAIProfileGhostRow::NewAIProfileGhostRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("newAIProfileRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    auto *plus =
        new SymbolView(QStringLiteral("plus"), 11, SymbolWeight::semibold, ThemeColor::secondaryLabel, this);
    row->addWidget(plus, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(QString(), Theme::font(13, QFont::DemiBold), ThemeColor::secondaryLabel,
                                  ElidedLabel::rowText(), this);
    title->setText(QStringLiteral("New AI Profile"));
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *caption = new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                                    ElidedLabel::rowText(), this);
    caption->setText(QStringLiteral("Create a reusable provider setup"));
    texts->addWidget(title);
    texts->addWidget(caption);
    row->addLayout(texts, 1);
    // The effect fades the whole row at once, icon and texts together, and belongs to the widget
    // it is set on.
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0.9);
    setGraphicsEffect(fade);
    // findChildren leaves out the row itself, so the label and hint set next remain the only
    // spoken text.
    for (QWidget *child : findChildren<QWidget *>())
        Accessibility::setHidden(child);
    Accessibility::setLabel(this, QStringLiteral("New AI profile"));
    Accessibility::setHint(this, QStringLiteral("Creates a reusable provider setup"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The wording lives in the list model, so this view and the rows cannot drift apart.
QString AIProfileListView::noMatchText()
{
    return AIProfileListModel::noMatchLine();
}

QString AIProfileListView::rowHint()
{
    return AIProfileListModel::rowHint();
}

AIProfileListView::AIProfileListView(AIProfileViewModel &profiles, bool navigationSidebarMinified,
                                     QWidget *parent)
    : QWidget(parent), m_profiles(profiles)
{
    setObjectName(QStringLiteral("AIProfileListView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    SearchField::Look look;
    look.continuousCorners = false;
    look.clearMargin = 1;
    // Must come before the column, whose constructor call dereferences m_model both for itself and
    // for the delegate.
    m_model = new AIProfileListModel(profiles, this);
    m_column = new LibraryListColumn({QStringLiteral("AI Profiles"), infoText(),
                                      QStringLiteral("AI profiles"), QStringLiteral("AI profiles")},
                                     look, navigationSidebarMinified, *m_model,
                                     new AIProfileRowDelegate(*m_model, this), this);
    layout->addWidget(m_column);
    header()->searchField()->setObjectName(QStringLiteral("aiProfileSearchField"));
    // The text makes a round trip: the view model stores it and signals, and the handler below
    // shows it again and reloads. Setting an equal query is ignored there, which keeps the trip
    // from repeating.
    header()->onQueryEdited = [this](const QString &query) { m_profiles.setSearchQuery(query); };
    m_column->list()->setObjectName(QStringLiteral("aiProfileList"));
    // newProfileRow casts the column's widget to NewAIProfileGhostRow, so this factory must go on
    // returning that type.
    m_column->makeNewRow = [] {
        auto *row = new NewAIProfileGhostRow;
        markGuidedDemoTarget(row, GuidedDemoTarget::newAIProfileButton);
        return row;
    };
    m_column->onNewRow = [this] { m_profiles.createProfile(); };
    // The column knows only ids, while the confirmation needs the profile for its wording. The
    // search runs over all profiles, not just the shown ones, and an id that is no longer listed
    // does nothing.
    m_column->onDelete = [this](const QUuid &id) {
        for (const AIProfile &profile : m_profiles.profiles())
            if (profile.id == id) {
                m_profiles.requestDelete(profile);
                return;
            }
    };
    m_column->selectedID = [this] { return m_profiles.selectedID(); };
    m_column->onSelect = [this](const QUuid &id) { m_profiles.setSelectedID(id); };

    // Also serves changes that did not come from the field: createProfile clears the query, and
    // the field has to follow.
    connect(&m_profiles, &AIProfileViewModel::searchQueryChanged, this, [this] {
        header()->showQuery(m_profiles.searchQuery());
        m_column->reload();
    });
    connect(&m_profiles, &AIProfileViewModel::profilesChanged, m_column, &LibraryListColumn::reload);
    // A new selection only moves the highlight, so the rows need not be rebuilt.
    connect(&m_profiles, &AIProfileViewModel::selectedIDChanged, m_column, &LibraryListColumn::showSelection);
    // The availability message and the spoken label are copies taken at the last read, so a
    // changed status needs a full reload to show.
    connect(&m_profiles.availability(), &AIProfileAvailabilityService::statusesChanged, m_column,
            &LibraryListColumn::reload);
    // A profile deleted from its editor leaves the keyboard on the list, not on the next editor.
    m_presenter = presentDestructiveConfirmations(this, &m_profiles);
    m_presenter->setKeyboardWhenGone(m_column->list());

    // The connections report only later changes. The view model may already hold a query and
    // profiles, so the first fill is done by hand.
    header()->showQuery(m_profiles.searchQuery());
    m_column->reload();
}

NewAIProfileGhostRow *AIProfileListView::newProfileRow() const
{
    return static_cast<NewAIProfileGhostRow *>(m_column->newRowWidget());
}
