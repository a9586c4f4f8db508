#include "Views/AIProfiles/AIProfileListView.h"

#include "Backends/AIProfileAvailabilityService.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/AIProfiles/AIProfileWording.h"
#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/Controls/NewRowList.h"
#include "Views/Controls/SymbolView.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int profileIDRole = Qt::UserRole + 2;

// A 9-px capsule badge: "API", "CLI" or "Default".
CapsuleBadge *rowBadge(const QString &text, QWidget *parent)
{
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
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(8, 5, 8, 5);
    column->setSpacing(2);
    auto *name = new ElidedLabel(QString(), Theme::font(13, QFont::DemiBold), ThemeColor::label,
                                 ElidedLabel::rowText(), row);
    name->setObjectName(QStringLiteral("profileName"));
    name->setText(profile.displayName());
    column->addWidget(name);

    const bool chosen = profile.providerSelected();
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    auto *provider = new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                                     ElidedLabel::rowText(), row);
    provider->setObjectName(QStringLiteral("profileProvider"));
    provider->setText(chosen ? profile.backendSummary() : QStringLiteral("Select your provider"));
    provider->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    line->addWidget(provider, 0);
    if (chosen)
        line->addWidget(rowBadge(profile.backend == AIBackend::openAICompatibleAPI ? QStringLiteral("API")
                                                                                   : QStringLiteral("CLI"),
                                 row));
    if (profile.isDefault)
        line->addWidget(rowBadge(QStringLiteral("Default"), row));
    line->addStretch(1);
    column->addLayout(line);

    if (chosen && status.isUnavailable()) {
        auto *message = new ElidedLabel(QString(), Theme::font(11, QFont::Normal), ThemeColor::orange,
                                        ElidedLabel::rowText(), row);
        message->setObjectName(QStringLiteral("profileAvailability"));
        message->setText(status.message);
        column->addWidget(message);
    }
    for (QWidget *child : row->findChildren<QWidget *>())
        Accessibility::setHidden(child);
    return row;
}

} // namespace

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
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0.9);
    setGraphicsEffect(fade);
    for (QWidget *child : findChildren<QWidget *>())
        Accessibility::setHidden(child);
    Accessibility::setLabel(this, QStringLiteral("New AI profile"));
    Accessibility::setHint(this, QStringLiteral("Creates a reusable provider setup"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

AIProfileListView::AIProfileListView(AIProfileViewModel &profiles, bool navigationSidebarMinified,
                                     QWidget *parent)
    : QWidget(parent), m_profiles(profiles)
{
    setObjectName(QStringLiteral("AIProfileListView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    SearchField::Look look;
    look.continuousCorners = false;
    look.clearMargin = 1;
    m_header = new ListScreenHeader(QStringLiteral("AI Profiles"), infoText(), QStringLiteral("AI profiles"),
                                    look, navigationSidebarMinified, this);
    m_header->searchField()->setObjectName(QStringLiteral("aiProfileSearchField"));
    m_header->onQueryEdited = [this](const QString &query) { m_profiles.setSearchQuery(query); };
    column->addWidget(m_header);

    m_list = new NewRowList(this);
    m_list->onNewRow = [this] { m_profiles.createProfile(); };
    m_list->setObjectName(QStringLiteral("aiProfileList"));
    Accessibility::setLabel(m_list, QStringLiteral("AI profiles"));
    column->addWidget(m_list, 1);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &AIProfileListView::listSelectionChanged);
    connect(&m_profiles, &AIProfileViewModel::searchQueryChanged, this, [this] {
        refreshSearchField();
        refreshRows();
    });
    connect(&m_profiles, &AIProfileViewModel::profilesChanged, this, &AIProfileListView::refreshRows);
    connect(&m_profiles, &AIProfileViewModel::selectedIDChanged, this, &AIProfileListView::applySelection);
    connect(&m_profiles.availability(), &AIProfileAvailabilityService::statusesChanged, this,
            &AIProfileListView::refreshRows);

    // Alt+N creates a profile from anywhere on the screen.
    auto *newShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_N), this);
    newShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(newShortcut, &QShortcut::activated, this, [this] { m_profiles.createProfile(); });

    setTabOrder(m_header->clearButton(), m_list);
    refreshSearchField();
    refreshRows();
}

QList<QWidget *> AIProfileListView::profileRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_list->count(); ++i)
        if (!m_list->item(i)->data(profileIDRole).toUuid().isNull())
            if (QWidget *row = m_list->itemWidget(m_list->item(i)))
                rows.append(row);
    return rows;
}

void AIProfileListView::refreshSearchField()
{
    m_header->showQuery(m_profiles.searchQuery());
}

void AIProfileListView::refreshRows()
{
    m_rebuilding = true;
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    auto *newItem = new QListWidgetItem(m_list);
    newItem->setData(NewRowList::newRowRole, true);
    newItem->setData(Qt::AccessibleTextRole, QStringLiteral("New AI profile"));
    newItem->setData(Qt::AccessibleDescriptionRole, QStringLiteral("Creates a reusable provider setup"));
    newItem->setToolTip(QStringLiteral("New AI profile (Alt+N)"));
    m_newRow = new NewAIProfileGhostRow;
    markGuidedDemoTarget(m_newRow, GuidedDemoTarget::newAIProfileButton);
    newItem->setSizeHint(m_newRow->sizeHint());
    m_list->setItemWidget(newItem, m_newRow);

    const QList<AIProfile> shown = m_profiles.filteredProfiles();
    for (const AIProfile &profile : shown) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(profileIDRole, profile.id);
        item->setData(Qt::AccessibleTextRole,
                      profileRowAccessibilityLabel(profile, m_profiles.availability()));
        item->setData(Qt::AccessibleDescriptionRole, rowHint());
        QWidget *row = makeProfileRow(profile, m_profiles.availability().status(profile.id), nullptr);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    m_noMatch = shown.isEmpty() && !m_profiles.searchQuery().trimmed().isEmpty()
                    ? m_list->addNoMatchLine(noMatchText())
                    : nullptr;
    m_rebuilding = false;
    applySelection();
}

void AIProfileListView::applySelection()
{
    const std::optional<QUuid> id = m_profiles.selectedID();
    const QSignalBlocker blocker(m_list);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const bool selected = id && item->data(profileIDRole).toUuid() == *id;
        item->setSelected(selected);
        if (selected) {
            m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            m_list->scrollToItem(item);
        }
    }
    m_list->viewport()->update();
}

void AIProfileListView::listSelectionChanged()
{
    if (m_rebuilding)
        return;
    for (QListWidgetItem *item : m_list->selectedItems()) {
        const QUuid id = item->data(profileIDRole).toUuid();
        if (!id.isNull()) {
            m_profiles.setSelectedID(id);
            return;
        }
    }
}
