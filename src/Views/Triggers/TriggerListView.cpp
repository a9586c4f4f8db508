#include "Views/Triggers/TriggerListView.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/EmptyDetailView.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/Controls/NewRowList.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"
#include "Views/Triggers/TriggerDetailView.h"
#include "Views/Triggers/TriggerViewModel.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int triggerIDRole = Qt::UserRole + 2;

QString newTriggerCaption(bool enabled)
{
    return enabled ? QStringLiteral("Create a folder automation")
                   : QStringLiteral("Choose-at-runtime prompts cannot be automated");
}

QString newTriggerHint(bool enabled)
{
    return enabled ? QStringLiteral("Creates a folder automation")
                   : QStringLiteral("Choose-at-runtime prompts cannot be automated");
}

// One trigger's row: its bolt, the title and "<summary> • <folder>".
QWidget *makeTriggerRow(const TriggerViewModel &model, const Trigger &trigger)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("triggerRow"));
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(10);
    const QString symbol = trigger.enabled ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash");
    auto *bolt = new SymbolView(symbol, 13, SymbolWeight::regular,
                                trigger.enabled ? ThemeColor::accent : ThemeColor::secondaryLabel, row);
    bolt->setObjectName(QStringLiteral("triggerStatusSymbol"));
    line->addWidget(bolt);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(QString(), Theme::font(13, QFont::DemiBold), ThemeColor::label,
                                  ElidedLabel::rowText(), row);
    title->setObjectName(QStringLiteral("triggerTitle"));
    title->setText(model.rowTitle(trigger));
    auto *subtitle = new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                                     ElidedLabel::rowText(), row);
    subtitle->setObjectName(QStringLiteral("triggerSubtitle"));
    subtitle->setText(model.rowSubtitle(trigger));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    for (QWidget *child : row->findChildren<QWidget *>())
        Accessibility::setHidden(child);
    return row;
}

} // namespace

NewTriggerGhostRow::NewTriggerGhostRow(bool enabled, QWidget *parent)
    : NewPromptGhostRow(Texts{QStringLiteral("New Trigger"), newTriggerCaption(enabled),
                              QStringLiteral("New trigger"), newTriggerHint(enabled)},
                        parent),
      m_enabled(enabled)
{
    setObjectName(QStringLiteral("newTriggerRow"));
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        fade->setOpacity(opacity());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(enabled);
}

QString NewTriggerGhostRow::caption() const
{
    return newTriggerCaption(m_enabled);
}

qreal NewTriggerGhostRow::opacity() const
{
    return m_enabled ? NewPromptGhostRow::opacity : 0.55;
}

TriggerListView::TriggerListView(TriggerViewModel &triggers, bool navigationSidebarMinified, QWidget *parent)
    : QWidget(parent), m_triggers(triggers)
{
    setObjectName(QStringLiteral("TriggerListView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new ListScreenHeader(
        QStringLiteral("Triggers"),
        QStringLiteral(
            "Triggers watch folders and run selected prompts automatically when matching files appear."),
        QStringLiteral("triggers"), SearchField::Look(), navigationSidebarMinified, this);
    m_header->searchField()->setObjectName(QStringLiteral("triggerSearchField"));
    m_header->onQueryEdited = [this](const QString &query) { m_triggers.setSearchQuery(query); };
    column->addWidget(m_header);

    auto *body = new QWidget(this);
    m_content = new QStackedLayout(body);
    m_noPrompts =
        new EmptyDetailView(QStringLiteral("text.alignleft"), QStringLiteral("No prompts yet"),
                            QStringLiteral("Create a prompt before adding a folder trigger."), body);
    m_noPrompts->setObjectName(QStringLiteral("noPromptsView"));
    m_content->addWidget(m_noPrompts);
    m_list = new NewRowList(body);
    m_list->onNewRow = [this] { create(); };
    m_list->setObjectName(QStringLiteral("triggerList"));
    Accessibility::setLabel(m_list, QStringLiteral("Triggers"));
    m_content->addWidget(m_list);
    column->addWidget(body, 1);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &TriggerListView::listSelectionChanged);
    connect(&m_triggers, &TriggerViewModel::searchQueryChanged, this, [this] {
        refreshSearchField();
        refreshRows();
    });
    connect(&m_triggers, &TriggerViewModel::triggersChanged, this, &TriggerListView::refreshRows);
    connect(&m_triggers, &TriggerViewModel::promptsChanged, this, &TriggerListView::refreshRows);
    connect(&m_triggers, &TriggerViewModel::selectedIDChanged, this, &TriggerListView::applySelection);
    presentTriggerDeletions(this, m_triggers);

    // Alt+N creates a trigger from anywhere on the screen.
    auto *newShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_N), this);
    newShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(newShortcut, &QShortcut::activated, this, &TriggerListView::create);

    setTabOrder(m_header->clearButton(), m_list);
    refreshSearchField();
    refreshRows();
}

void TriggerListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_triggers.reload();
}

void TriggerListView::create()
{
    if (m_triggers.hasAutomatablePrompt())
        m_triggers.createTrigger();
}

bool TriggerListView::showsNoPrompts() const
{
    return m_content->currentWidget() == m_noPrompts;
}

QList<QWidget *> TriggerListView::triggerRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_list->count(); ++i)
        if (!m_list->item(i)->data(triggerIDRole).toUuid().isNull())
            if (QWidget *row = m_list->itemWidget(m_list->item(i)))
                rows.append(row);
    return rows;
}

void TriggerListView::refreshSearchField()
{
    m_header->showQuery(m_triggers.searchQuery());
}

void TriggerListView::refreshRows()
{
    if (m_triggers.prompts().isEmpty()) {
        m_content->setCurrentWidget(m_noPrompts);
    } else {
        m_content->setCurrentWidget(m_list);
    }
    m_rebuilding = true;
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    const bool canCreate = m_triggers.hasAutomatablePrompt();
    auto *newItem = new QListWidgetItem(m_list);
    newItem->setData(NewRowList::newRowRole, true);
    newItem->setData(Qt::AccessibleTextRole, QStringLiteral("New trigger"));
    newItem->setData(Qt::AccessibleDescriptionRole, newTriggerHint(canCreate));
    newItem->setToolTip(QStringLiteral("New trigger (Alt+N)"));
    if (!canCreate)
        newItem->setFlags(newItem->flags() & ~Qt::ItemIsEnabled);
    m_newRow = new NewTriggerGhostRow(canCreate);
    newItem->setSizeHint(m_newRow->sizeHint().expandedTo(QSize(0, 40)));
    m_list->setItemWidget(newItem, m_newRow);

    const QList<Trigger> shown = m_triggers.filteredTriggers();
    for (const Trigger &trigger : shown) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(triggerIDRole, trigger.id);
        item->setData(Qt::AccessibleTextRole, m_triggers.rowAccessibilityLabel(trigger));
        item->setData(Qt::AccessibleDescriptionRole, rowHint());
        QWidget *row = makeTriggerRow(m_triggers, trigger);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    m_noMatch = shown.isEmpty() && !m_triggers.searchQuery().trimmed().isEmpty()
                    ? m_list->addNoMatchLine(QStringLiteral("No triggers match your search."))
                    : nullptr;
    m_rebuilding = false;
    applySelection();
}

void TriggerListView::applySelection()
{
    const std::optional<QUuid> id = m_triggers.selectedID();
    const QSignalBlocker blocker(m_list);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const bool selected = id && item->data(triggerIDRole).toUuid() == *id;
        item->setSelected(selected);
        // The accent bolt would vanish on the accent selection.
        if (QWidget *row = m_list->itemWidget(item))
            if (auto *bolt = row->findChild<SymbolView *>(QStringLiteral("triggerStatusSymbol")))
                bolt->setColor(selected ? std::optional<QColor>(Qt::white) : std::nullopt);
        if (selected) {
            m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            m_list->scrollToItem(item);
        }
    }
    m_list->viewport()->update();
}

void TriggerListView::listSelectionChanged()
{
    if (m_rebuilding)
        return;
    for (QListWidgetItem *item : m_list->selectedItems()) {
        const QUuid id = item->data(triggerIDRole).toUuid();
        if (!id.isNull()) {
            m_triggers.setSelectedID(id);
            return;
        }
    }
}
