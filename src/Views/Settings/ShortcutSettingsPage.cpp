/*
 * Builds a settings group with one row per global shortcut and keeps it in step with the view
 * model. Edits travel one way: a recorder or a restore button calls the model, the model emits
 * changed(), and refresh() reads the state back into the rows, so no click handler here updates a
 * widget itself. The rows are made once, in the constructor, and refresh() walks the list that
 * makeRow() filled. The conflict lines also serve as memory: their old text tells refresh()
 * whether a conflict is new and has to be announced.
 */
#include "Views/Settings/ShortcutSettingsPage.h"

#include "Services/Shell/AccessibilityAnnouncer.h"

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/SidebarSymbolButton.h"
#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsRows.h"
#include "Views/Settings/ShortcutRecorderButton.h"
#include "Views/Settings/ShortcutSettingsViewModel.h"
#include "Views/Style/Accessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// A red caption under a row's recorder; shown only while it has something to say. A long one
// wraps within a width that leaves the row's title its room.
QLabel *warningLine(bool wraps, QWidget *parent)
{
    QLabel *line = SettingsRows::label(QString(), TextStyle::caption, ThemeColor::red, parent);
    line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (wraps) {
        line->setWordWrap(true);
        // A wrapping label can be squeezed into a narrow, tall column by its layout, so it gets a
        // floor of 250 pixels.
        line->setMinimumWidth(250);
    }
    line->hide();
    return line;
}

// Ties visibility to the text: a box layout leaves hidden widgets out, so an empty line takes no
// space in its row.
void showText(QLabel *line, const QString &text)
{
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

} // namespace

ShortcutSettingsPage::ShortcutSettingsPage(ShortcutSettingsViewModel &model, GlobalHotKey &hotKeys,
                                           AccessibilityAnnouncer &announcer, std::function<void()> beep,
                                           QWidget *parent)
    : QWidget(parent), m_model(model), m_announcer(announcer)
{
    setObjectName(QStringLiteral("ShortcutSettingsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *group =
        new SettingsGroup(QStringLiteral("Global Shortcuts"),
                          QStringLiteral("Use at least one of Ctrl, Alt, or Super for each shortcut."), this);
    QWidget *groupBox = group->box();
    QVBoxLayout *box = group->content();
    const QList<AppShortcutID> ids = ShortcutSettingsViewModel::rows();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // The divider goes in front of each row but the first, so three rows get two dividers and
        // none trails the last.
        if (i > 0)
            box->addWidget(new SeparatorLine(Qt::Horizontal, groupBox));
        box->addWidget(makeRow(ids.at(i), &hotKeys, beep, groupBox));
    }

    auto *restoreAll = new ReturnKeyButton<QPushButton>(QStringLiteral("&Restore Defaults"), groupBox);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Return pressed in
    // another widget could then trigger it; this one replaces the whole shortcut map.
    restoreAll->setAutoDefault(false);
    restoreAll->setObjectName(QStringLiteral("RestoreDefaultShortcuts"));
    connect(restoreAll, &QPushButton::clicked, &m_model,
            &ShortcutSettingsViewModel::restoreAllDefaultShortcuts);
    m_restoreAll = restoreAll;
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(restoreAll);
    box->addLayout(footer);
    layout->addWidget(group);
    layout->addStretch(1);

    connect(&m_model, &ShortcutSettingsViewModel::changed, this, &ShortcutSettingsPage::refresh);
    // The model emits changed() only for later changes, so the first fill is done by hand, once
    // m_rows is complete.
    refresh();
}

// The child widgets are deleted by the QWidget destructor, when m_rows is already destroyed but
// QObject has not yet dropped the connections; a refresh() in between would walk a dead list.
ShortcutSettingsPage::~ShortcutSettingsPage()
{
    // A recorder destroyed mid-recording gives the hot keys back, which the model announces: by
    // then this page is half gone and must not hear of it.
    disconnect(&m_model, nullptr, this, nullptr);
}

// Builds one row and appends its live parts to m_rows, in the order of the calls. The recorder and
// the red lines stay unfilled here; refresh() gives them their content.
QWidget *ShortcutSettingsPage::makeRow(AppShortcutID id, GlobalHotKey *hotKeys,
                                       const std::function<void()> &beep, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("ShortcutRow.") + rawValue(id));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Kept together, centred beside a column that a warning makes taller.
    texts->addStretch(1);
    texts->addWidget(SettingsRows::label(title(id), TextStyle::body, ThemeColor::label, row));
    texts->addWidget(SettingsRows::label(summary(id), TextStyle::caption, ThemeColor::secondaryLabel, row));
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    layout->addSpacing(12);

    Row parts{id};
    auto *controls = new QVBoxLayout;
    controls->setSpacing(4);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addStretch(1);
    parts.recorder = new ShortcutRecorderButton(hotKeys, beep, row);
    parts.recorder->setActionTitle(title(id));
    connect(parts.recorder, &ShortcutRecorderButton::recorded, &m_model,
            [this, id](const AppKeyboardShortcut &shortcut) { m_model.setShortcut(shortcut, id); });
    line->addWidget(parts.recorder, 0, Qt::AlignVCenter);

    auto *restore =
        new SidebarSymbolButton(QStringLiteral("arrow.counterclockwise"), 13, SymbolWeight::medium,
                                ThemeColor::secondaryLabel, QSize(24, 24), row);
    restore->setObjectName(QStringLiteral("RestoreDefaultShortcut"));
    restore->setToolTip(QStringLiteral("Restore default"));
    // Two rows, two buttons: the name says whose default it restores.
    Accessibility::setLabel(restore, QStringLiteral("Restore default shortcut for %1").arg(title(id)));
    connect(restore, &QAbstractButton::clicked, &m_model, [this, id] { m_model.restoreDefaultShortcut(id); });
    parts.restoreButton = restore;
    line->addWidget(restore, 0, Qt::AlignVCenter);
    controls->addLayout(line);

    // Two separate lines, since a shortcut can clash with another row and fail to register at the
    // same time.
    parts.conflictLine = warningLine(false, row);
    parts.conflictLine->setObjectName(QStringLiteral("ShortcutConflict"));
    controls->addWidget(parts.conflictLine);
    parts.problemLine = warningLine(true, row);
    parts.problemLine->setObjectName(QStringLiteral("ShortcutRegistrationProblem"));
    controls->addWidget(parts.problemLine);
    layout->addLayout(controls);

    // Only pointers are stored: the widgets belong to `row` through Qt's parent chain and are
    // deleted with it.
    m_rows.append(parts);
    return row;
}

// Goes through all rows, since changed() does not say what changed and a new shortcut in one row
// can raise or clear a conflict in another.
void ShortcutSettingsPage::refresh()
{
    for (const Row &row : std::as_const(m_rows)) {
        row.recorder->setShortcut(m_model.shortcut(row.id));
        const QString conflict = m_model.conflictText(row.id);
        // Has to be worked out before showText() overwrites the old text. Going from no text to
        // "Conflicts with A", or from that to "Conflicts with B", counts as new; an unchanged or a
        // vanishing conflict does not.
        const bool newConflict = !conflict.isEmpty() && conflict != row.conflictLine->text();
        showText(row.conflictLine, conflict);
        showText(row.problemLine, m_model.registrationProblem(row.id));
        QStringList notes;
        for (const QLabel *line : {row.conflictLine, row.problemLine}) {
            // The text is asked rather than isVisible(), which is false for each line while the
            // page itself is not shown.
            if (!line->text().isEmpty())
                notes << line->text();
        }
        // With both lines filled they are read as two sentences; with neither, the join is empty
        // and clears an earlier notice.
        row.recorder->setNotice(notes.join(QStringLiteral(". ")));
        // Two rows conflict at once: each alert says whose it is.
        if (newConflict)
            m_announcer.announce(title(row.id) + QStringLiteral(": ") + conflict);
    }
}
