/*
 * Builds a menu from the model's list of entries and keeps it in step with the model. Opening the
 * menu rebuilds it at once, while a change in the model or the colour scheme queues a rebuild, and
 * requests made before that one runs share it. A change of the queue text alone edits one action
 * in place where it can. Choosing an entry sends its id back to the model, which must outlive the
 * menu.
 */
#include "App/TrayMenu.h"

#include "App/MenuShortcutText.h"
#include "App/TrayMenuModel.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QEvent>

namespace {

using Entry = TrayMenuModel::Entry;

QIcon symbolIcon(const QString &name, const QColor &color, qreal devicePixelRatio)
{
    if (name.isEmpty())
        return {};
    return QIcon(Symbols::pixmap(name, 16, color, SymbolWeight::regular, devicePixelRatio));
}

// Calls itself for submenus, so each level reads its colours and pixel ratio from its own menu.
void fill(QMenu &menu, const QList<Entry> &entries, TrayMenuModel &model)
{
    const QColor label = Theme::colorFor(&menu, ThemeColor::label);
    const QColor secondary = Theme::colorFor(&menu, ThemeColor::secondaryLabel);
    const qreal ratio = menu.devicePixelRatioF();
    for (const Entry &entry : entries) {
        switch (entry.kind) {
        case Entry::Kind::separator:
            menu.addSeparator();
            continue;
        case Entry::Kind::submenu: {
            QMenu *submenu = menu.addMenu(entry.text);
            submenu->menuAction()->setObjectName(entry.id);
            fill(*submenu, entry.children, model);
            continue;
        }
        case Entry::Kind::text:
        case Entry::Kind::heading: {
            QAction *action = menu.addAction(symbolIcon(entry.symbolName, secondary, ratio), entry.text);
            action->setObjectName(entry.id);
            action->setEnabled(false);
            QFont font = action->font();
            font.setPixelSize(int(Theme::font(TextStyle::caption).pixelSize()));
            if (entry.kind == Entry::Kind::heading)
                font.setWeight(QFont::DemiBold);
            action->setFont(font);
            if (!entry.symbolName.isEmpty())
                Symbols::tag(action, entry.symbolName);
            continue;
        }
        case Entry::Kind::action:
        case Entry::Kind::toggle: {
            QAction *action = menu.addAction(symbolIcon(entry.symbolName, label, ratio),
                                             menuItemText(entry.text, entry.shortcutText));
            // entryAction() finds the action by this name at whatever depth, as findChild()
            // searches submenus too.
            action->setObjectName(entry.id);
            if (!entry.symbolName.isEmpty())
                Symbols::tag(action, entry.symbolName);
            if (entry.kind == Entry::Kind::toggle) {
                action->setCheckable(true);
                action->setChecked(entry.checked);
            }
            if (!entry.shortcut.isEmpty()) {
                action->setShortcut(entry.shortcut);
                // Only while the menu is open: the global hot keys are registered elsewhere.
                action->setShortcutContext(Qt::WidgetShortcut);
                action->setShortcutVisibleInContextMenu(true);
            }
            // The lambda outlives this loop, so it holds its own copy of the id instead of a
            // reference to the entry.
            const QString id = entry.id;
            QObject::connect(action, &QAction::triggered, &menu, [&model, id] { model.trigger(id); });
            continue;
        }
        }
    }
}

} // namespace

TrayMenu::TrayMenu(TrayMenuModel &model, QWidget *parent) : QMenu(parent), m_model(model)
{
    setObjectName(QStringLiteral("TrayMenu"));
    connect(this, &QMenu::aboutToShow, this, [this] {
        // Comes before the rebuild, which reads the entries. Should the reload emit changed, the
        // rebuild that queues finds its flag cleared and does nothing.
        m_model.reloadPinnedPrompts();
        rebuild();
    });
    connect(&m_model, &TrayMenuModel::changed, this, &TrayMenu::scheduleRebuild);
    connect(&m_model, &TrayMenuModel::queueTextChanged, this, &TrayMenu::updateQueueText);
    rebuild();
    // Symbols are tinted for the scheme they were built under.
    SchemeFollower::follow(this, [this] { scheduleRebuild(); });
}

void TrayMenu::rebuild()
{
    // Cancels a queued rebuild, since this one already reads the current entries.
    m_rebuildScheduled = false;
    clear();
    // clear() leaves submenus alive (their actions are their own).
    const QList<QMenu *> submenus = findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    // Only direct children are listed, because deleting a submenu also deletes those nested in it.
    for (QMenu *submenu : submenus)
        delete submenu;
    // The headings and lines of text are disabled actions, which the style draws in its disabled
    // grey (about 2:1): in this menu they are read, not unavailable.
    QPalette readable;
    const QColor text = Theme::textColorFor(this, ThemeColor::secondaryLabel);
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        readable.setColor(QPalette::Disabled, role, text);
    setPalette(readable);
    fill(*this, m_model.entries(), m_model);
}

QAction *TrayMenu::entryAction(const QString &id) const
{
    return findChild<QAction *>(id);
}

void TrayMenu::scheduleRebuild()
{
    // Three changes in a row queue one rebuild: the first finds false and sets true, the other two
    // find true and return.
    if (std::exchange(m_rebuildScheduled, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // False when opening the menu has rebuilt it since this call was queued.
            if (m_rebuildScheduled)
                rebuild();
        },
        Qt::QueuedConnection);
}

void TrayMenu::updateQueueText()
{
    // A rebuild on its way reads the counts itself.
    if (m_rebuildScheduled)
        return;
    // Without such an entry there is no action to edit, so the whole menu is built again from the
    // model.
    if (QAction *queue = entryAction(QStringLiteral("queue")))
        queue->setText(m_model.queueText());
    else
        scheduleRebuild();
}
