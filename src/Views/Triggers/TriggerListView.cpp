/*
 * Shows the list of folder triggers with its search header, new-trigger row and empty state, and
 * ties them to the trigger view model. What the user does goes out through the column's callbacks
 * to the view model, whose signals then lead back to reload() or to the column's selection. The
 * row widgets are for display only: they let the mouse through and are hidden from assistive
 * tools, while the list model supplies the spoken text.
 */
#include "Views/Triggers/TriggerListView.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/EmptyDetailView.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/Controls/SelectedRowLook.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"
#include "Views/Triggers/TriggerDetailView.h"
#include "Views/Triggers/TriggerListModel.h"
#include "Views/Triggers/TriggerViewModel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// One trigger's row: its bolt, the title and "<summary> • <folder>".
QWidget *makeTriggerRow(const TriggerViewModel &model, const Trigger &trigger)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("triggerRow"));
    // Clicks pass through the row to the list beneath, which handles them.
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
    // Runs once the row is complete, since findChildren only finds widgets that already exist; it
    // searches all levels. The row's spoken label comes from TriggerListModel::itemData, so a
    // screen reader need not meet the title and subtitle again.
    for (QWidget *child : row->findChildren<QWidget *>())
        Accessibility::setHidden(child);
    return row;
}

// Takes the trigger from the list model's snapshot and its title and subtitle from the view model.
// It keeps references to both, so both must outlive it.
class TriggerRowDelegate final : public LibraryRowDelegateFor<QWidget> {
public:
    TriggerRowDelegate(TriggerListModel &model, const TriggerViewModel &triggers, QObject *parent)
        : LibraryRowDelegateFor<QWidget>(model, parent), m_model(model), m_triggers(triggers)
    {
    }

protected:
    // `item` must be an index within the last readItems(), as the lookup does not handle one out
    // of range.
    QWidget *makeRow(int item) const override { return makeTriggerRow(m_triggers, m_model.trigger(item)); }

    // The accent bolt would vanish on the accent selection, the secondary subtitle fade.
    void showRowSelected(QWidget &row, bool selected) const override { ::showRowSelected(row, selected); }

private:
    TriggerListModel &m_model;
    const TriggerViewModel &m_triggers;
};

} // namespace

// Texts, opacity and the enabled state are all set from `enabled` here, so a change in whether
// triggers can be created is shown by making a new row.
NewTriggerGhostRow::NewTriggerGhostRow(bool enabled, QWidget *parent)
    : NewPromptGhostRow(Texts{QStringLiteral("New Trigger"), TriggerListModel::newRowCaption(enabled),
                              QStringLiteral("New trigger"), TriggerListModel::newRowHint(enabled)},
                        parent),
      m_enabled(enabled)
{
    setObjectName(QStringLiteral("newTriggerRow"));
    // Replaces the opacity of an effect the base class may have installed; without one the cast
    // gives null and nothing is set. opacity() reads m_enabled, which the initializer list has set
    // by now.
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        fade->setOpacity(opacity());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(enabled);
}

QString NewTriggerGhostRow::caption() const
{
    return TriggerListModel::newRowCaption(m_enabled);
}

qreal NewTriggerGhostRow::opacity() const
{
    // The class name is needed to reach the base class's value, because this method hides it.
    return m_enabled ? NewPromptGhostRow::opacity : 0.55;
}

QSize NewTriggerGhostRow::sizeHint() const
{
    // expandedTo takes the larger value in each direction: the width of 0 keeps the base width,
    // and a base height of 32 would become 40 while 52 would stay.
    return NewPromptGhostRow::sizeHint().expandedTo(QSize(0, 40));
}

QString TriggerListView::rowHint()
{
    return TriggerListModel::rowHint();
}

TriggerListView::TriggerListView(TriggerViewModel &triggers, bool navigationSidebarMinified, QWidget *parent)
    : QWidget(parent), m_triggers(triggers)
{
    setObjectName(QStringLiteral("TriggerListView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Made before the column and the row delegate, because both take a reference to it.
    m_model = new TriggerListModel(triggers, this);
    m_column = new LibraryListColumn(
        {QStringLiteral("Triggers"),
         QStringLiteral(
             "Triggers watch folders and run selected prompts automatically when matching files appear."),
         QStringLiteral("triggers"), QStringLiteral("Triggers")},
        SearchField::Look(), navigationSidebarMinified, *m_model,
        new TriggerRowDelegate(*m_model, triggers, this), this);
    layout->addWidget(m_column);
    header()->searchField()->setObjectName(QStringLiteral("triggerSearchField"));
    // The typed query goes to the view model only. The list reloads when searchQueryChanged comes
    // back, so a query set from elsewhere takes the same path.
    header()->onQueryEdited = [this](const QString &query) { m_triggers.setSearchQuery(query); };

    m_noPrompts = new EmptyDetailView(QStringLiteral("text.alignleft"), QStringLiteral("No prompts yet"),
                                      QStringLiteral("Create a prompt before adding a folder trigger."));
    m_noPrompts->setObjectName(QStringLiteral("noPromptsView"));
    m_column->setEmptyState(m_noPrompts);
    m_column->list()->setObjectName(QStringLiteral("triggerList"));
    // Asks canCreate() each time a row is made, so a new row follows the state found by the latest
    // read of the model.
    m_column->makeNewRow = [this] { return new NewTriggerGhostRow(m_model->canCreate()); };
    m_column->onNewRow = [this] { create(); };
    // The column passes only an id, so the trigger is looked up in the full list, not the filtered
    // one; an id that is no longer there does nothing. Returning right after the request also
    // keeps the loop from going on over a list that the call may have changed.
    m_column->onDelete = [this](const QUuid &id) {
        for (const Trigger &trigger : m_triggers.triggers())
            if (trigger.id == id) {
                m_triggers.requestDelete(trigger);
                return;
            }
    };
    m_column->selectedID = [this] { return m_triggers.selectedID(); };
    m_column->onSelect = [this](const QUuid &id) { m_triggers.setSelectedID(id); };

    connect(&m_triggers, &TriggerViewModel::searchQueryChanged, this, [this] {
        header()->showQuery(m_triggers.searchQuery());
        reload();
    });
    connect(&m_triggers, &TriggerViewModel::triggersChanged, this, &TriggerListView::reload);
    connect(&m_triggers, &TriggerViewModel::promptsChanged, this, &TriggerListView::reload);
    // A new selection leaves the rows as they are, so this only updates which one is shown as
    // selected and does not reload.
    connect(&m_triggers, &TriggerViewModel::selectedIDChanged, m_column, &LibraryListColumn::showSelection);
    // A trigger deleted from its editor leaves the keyboard on the list, not on the window's sidebar.
    presentTriggerDeletions(this, m_triggers)->setKeyboardWhenGone(m_column->list());

    // The view model can hold a query from before this view was made, and its signals tell only of
    // later changes, so the first state is fetched by hand. This comes last, when the callbacks
    // that the column uses are set.
    header()->showQuery(m_triggers.searchQuery());
    reload();
}

void TriggerListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Only a show from within the application reads the triggers again.
    if (!event->spontaneous())
        m_triggers.reload();
}

void TriggerListView::reload()
{
    // The empty state depends on the prompts, not on the triggers: with prompts but no triggers
    // the list stays in place.
    m_column->showEmptyState(m_triggers.prompts().isEmpty());
    m_column->reload();
}

void TriggerListView::create()
{
    // Asks the view model afresh, because the list model's canCreate() is only as recent as its
    // last read.
    if (m_triggers.hasAutomatablePrompt())
        m_triggers.createTrigger();
}

NewTriggerGhostRow *TriggerListView::newTriggerRow() const
{
    // The cast is valid because makeNewRow, set in the constructor, makes this type; a factory for
    // another type would break it. A null widget stays null.
    return static_cast<NewTriggerGhostRow *>(m_column->newRowWidget());
}
