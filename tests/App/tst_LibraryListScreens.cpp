// The three library list screens (snippets, triggers, AI profiles) in the main window as the
// application builds it: searching, the keyboard's new item and deletion, the keyboard's row across
// a reload, and what a screen reader is told while the list reloads under the user's typing; and
// the run list the tour opens, where the keyboard and the reader follow a started run.
#include "Services/Shell/AppState.h"
#include "Services/Shell/SidebarSection.h"
#include "Views/AIProfiles/AIProfileEditorView.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/Contracts/AIProfileViewModelInterface.h"
#include "Views/Contracts/TriggerViewModelInterface.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/LibraryListColumn.h"
#include "Views/Controls/LibraryListModel.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/PromptEditor/PromptTextBlock.h"
#include "Views/RunHistory/RunHistoryListView.h"
#include "Views/RunHistory/RunHistoryTableModel.h"
#include "Views/Snippets/SnippetDetailView.h"
#include "Views/Triggers/TriggerViewModel.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include "MainWindowGraph.h"
#include "ReaderOnBus.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

using Kind = SidebarSection::Kind;
using namespace Qt::StringLiterals;

namespace {

// Focus notices a screen reader would receive, as "<class> <child>".
QStringList focusNotices;
// Rows a screen reader is told were selected, as "<class> <child>".
QStringList selectionNotices;
// Descriptions a screen reader is told changed, as "<object name>: <description>".
QStringList descriptionNotices;

void recordFocusNotices(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::DescriptionChanged) {
        if (const auto *widget = qobject_cast<const QWidget *>(event->object()))
            descriptionNotices.append(widget->objectName() + u": "_s + widget->accessibleDescription());
        return;
    }
    if (event->type() == QAccessible::SelectionAdd || event->type() == QAccessible::Selection) {
        const QObject *object = event->object();
        selectionNotices.append(QString::fromLatin1(object ? object->metaObject()->className() : "?") + u' ' +
                                QString::number(event->child()));
        return;
    }
    const bool focused = event->type() == QAccessible::Focus ||
                         (event->type() == QAccessible::StateChanged &&
                          static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().focused);
    if (!focused)
        return;
    const QObject *object = event->object();
    focusNotices.append(QString::fromLatin1(object ? object->metaObject()->className() : "?") + u' ' +
                        QString::number(event->child()));
}

// The main window with the seeded library, two AI profiles and two triggers, on one of the three
// screens.
struct ListScreens {
    ListScreens()
    {
        AIProfile reviewer = g.scriptedProfile();
        reviewer.id = UuidText::generate();
        reviewer.name = QStringLiteral("Reviewer");
        if (!AIProfileRepository(g.library.pool(), g.services->apiKeyStore()).saveProfile(reviewer))
            qFatal("cannot store a profile");
        g.addTriggers({QStringLiteral("Inbox watcher"), QStringLiteral("Reports watcher")});
    }

    QWidget *mainWindow() const { return g.window->scene().mainWindow(); }

    // Shows the section and gives its list column once it lists its items.
    LibraryListColumn *open(Kind kind)
    {
        g.services->appState().setSidebarSelection(kind);
        LibraryListColumn *shown = nullptr;
        const bool found = QTest::qWaitFor([&] {
            for (LibraryListColumn *column : mainWindow()->findChildren<LibraryListColumn *>())
                if (column->isVisible() && itemIDs(column).size() >= 2)
                    shown = column;
            return shown != nullptr;
        });
        return found ? shown : nullptr;
    }

    // The section's list with its first item chosen by the keyboard, the keyboard staying in the
    // list; none when the section does not show its items.
    QListView *chooseFirstByKeyboard(Kind kind)
    {
        LibraryListColumn *column = open(kind);
        if (!column)
            return nullptr;
        QListView *list = column->list();
        mainWindow()->activateWindow();
        if (!QTest::qWaitForWindowActive(mainWindow()))
            return nullptr;
        list->setFocus();
        if (!QTest::qWaitFor([list] { return list->hasFocus(); }))
            return nullptr;
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Down);
        return list;
    }

    void reload(Kind kind) const
    {
        const ViewEnvironment &view = g.window->view();
        if (kind == Kind::snippets)
            view.snippets.reload();
        else if (kind == Kind::triggers)
            view.triggers.reload();
        else
            view.profiles.reload();
    }

    static QList<QUuid> itemIDs(const LibraryListColumn *column)
    {
        QList<QUuid> ids;
        const LibraryListModel &model = column->model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.rowKind(row) == LibraryListModel::RowKind::item)
                ids.append(model.index(row).data(LibraryListModel::IDRole).toUuid());
        return ids;
    }

    static QStringList spokenItems(const LibraryListColumn *column)
    {
        QStringList texts;
        const LibraryListModel &model = column->model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.rowKind(row) == LibraryListModel::RowKind::item)
                texts.append(model.index(row).data(Qt::AccessibleTextRole).toString());
        return texts;
    }

    // The editor's first field the user can type into, beside the list.
    QLineEdit *editorField(const QString &detailName) const
    {
        auto *detail = mainWindow()->findChild<QWidget *>(detailName);
        if (!detail)
            return nullptr;
        for (QLineEdit *field : detail->findChildren<QLineEdit *>())
            if (field->isVisible() && field->isEnabled() && !field->isReadOnly())
                return field;
        return nullptr;
    }

    MainWindowGraph g;
};

// Whether the row shows anything: more than one colour inside it, as the list paints it now.
bool rowIsDrawn(QListView *list, int row)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    if (rect.isEmpty() || !list->viewport()->rect().contains(rect))
        return false;
    const QImage image = list->viewport()->grab(rect).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

QMessageBox *openMessageBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

void addScreens()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("matched");
    QTest::addColumn<QString>("detail");
    // How the deletion's question names the item.
    QTest::addColumn<QString>("asked");
    QTest::newRow("snippets") << Kind::snippets << "tone gu"
                              << "Tone guide"
                              << "SnippetDetailView"
                              << "tone-guide";
    QTest::newRow("triggers") << Kind::triggers << "inbox"
                              << "Inbox watcher"
                              << "TriggerDetailView"
                              << "Inbox watcher";
    QTest::newRow("AI profiles") << Kind::aiProfiles << "review"
                                 << "Reviewer"
                                 << "AIProfileDetailView"
                                 << "Reviewer";
}

} // namespace

class tst_LibraryListScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs on the X11 display");
        if (!ReaderOnBus::available())
            return;
        // The accessibility bus, so that the widgets send what a screen reader would hear.
        const QString error = m_reader.start(false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_previousHandler = QAccessible::installUpdateHandler(recordFocusNotices);
        m_listening = true;
    }

    void cleanupTestCase()
    {
        if (m_listening)
            QAccessible::installUpdateHandler(m_previousHandler);
    }

    // Typing into the search: a match lists it, no match shows (and paints) the line that says so,
    // spaces only and a cleared field list everything again.
    void searchListsWhatMatchesOrSaysNothingDoes_data() { addScreens(); }
    void searchListsWhatMatchesOrSaysNothingDoes()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, query);
        QFETCH(QString, matched);
        ListScreens s;
        LibraryListColumn *column = s.open(kind);
        QVERIFY(column);
        const int all = ListScreens::itemIDs(column).size();
        QLineEdit *search = column->header()->searchField();
        QListView *list = column->list();

        const auto type = [&](const QString &text) {
            search->setFocus();
            search->selectAll();
            QTest::keyClick(search, Qt::Key_Backspace);
            QTest::keyClicks(search, text);
        };

        type(query);
        QTRY_VERIFY(ListScreens::itemIDs(column).size() < all);
        QVERIFY(ListScreens::spokenItems(column).value(0).startsWith(matched));
        QVERIFY(!column->model().showsNoMatch());
        QVERIFY(rowIsDrawn(list, 1));

        type(QStringLiteral("nomatchxyz"));
        QTRY_VERIFY(column->model().showsNoMatch());
        QVERIFY(ListScreens::itemIDs(column).isEmpty());
        // The line is painted below the new-item row, saying so.
        QVERIFY(rowIsDrawn(list, list->model()->rowCount() - 1));
        QVERIFY(column->noMatchLabel());
        QCOMPARE(column->noMatchLabel()->text(), column->model().noMatchText());
        QVERIFY(!column->noMatchLabel()->text().isEmpty());
        const auto shots = ScreenshotRenderer::render(
            *s.mainWindow(),
            u"library-list-no-match-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'),
            QSize(1100, 680), s.g.theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        // Rendering moved the window: the list is shown again as it was.
        QVERIFY(rowIsDrawn(list, list->model()->rowCount() - 1));

        type(QStringLiteral("   "));
        QTRY_COMPARE(ListScreens::itemIDs(column).size(), all);
        QVERIFY(!column->model().showsNoMatch());

        type(QStringLiteral("x"));
        QTRY_VERIFY(ListScreens::itemIDs(column).size() < all);
        type(QString());
        QTRY_COMPARE(ListScreens::itemIDs(column).size(), all);
        QVERIFY(!column->model().showsNoMatch());
        QVERIFY(rowIsDrawn(list, all));
    }

    // Alt+N makes an item and selects it; Delete on an item's row asks before deleting it.
    void theKeyboardMakesAndDeletesItems_data() { addScreens(); }
    void theKeyboardMakesAndDeletesItems()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, matched);
        QFETCH(QString, asked);
        ListScreens s;
        LibraryListColumn *column = s.open(kind);
        QVERIFY(column);
        QListView *list = column->list();
        const QList<QUuid> before = ListScreens::itemIDs(column);

        // Delete, on the row of an item the keyboard went to.
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Home);
        while (list->currentIndex().data(Qt::AccessibleTextRole).toString().startsWith(matched) == false &&
               list->currentIndex().row() < list->model()->rowCount() - 1)
            QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(list->currentIndex().data(Qt::AccessibleTextRole).toString().startsWith(matched));
        QTest::keyClick(list, Qt::Key_Delete);
        QTRY_VERIFY(openMessageBox());
        QMessageBox *box = openMessageBox();
        QVERIFY2((box->text() + box->informativeText()).contains(asked), qPrintable(box->text()));
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!openMessageBox());
        QCOMPARE(ListScreens::itemIDs(column), before);

        // Alt+N, from the list and from the search field.
        for (QWidget *from :
             {static_cast<QWidget *>(list), static_cast<QWidget *>(column->header()->searchField())}) {
            const QList<QUuid> known = ListScreens::itemIDs(column);
            from->setFocus();
            QTRY_VERIFY(from->hasFocus());
            QTest::keyClick(from, Qt::Key_N, Qt::AltModifier);
            QTRY_COMPARE(ListScreens::itemIDs(column).size(), known.size() + 1);
            const QModelIndexList selected = list->selectionModel()->selectedIndexes();
            QCOMPARE(selected.size(), 1);
            QVERIFY(!known.contains(selected.first().data(LibraryListModel::IDRole).toUuid()));
        }
    }

    // Deleting the item open in the editor, by the keyboard from the editor's delete button: the
    // keyboard goes to the list, on the row that took the deleted item's place (a reader hears
    // that row), never to the window's sidebar nor into the editor of the item shown next.
    void aDeleteFromTheEditorLeavesTheKeyboardOnTheList_data() { addScreens(); }
    void aDeleteFromTheEditorLeavesTheKeyboardOnTheList()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, detail);
        ListScreens s;
        QListView *list = s.chooseFirstByKeyboard(kind);
        QVERIFY(list);
        const LibraryListColumn *column = s.open(kind);
        const QList<QUuid> before = ListScreens::itemIDs(column);
        QCOMPARE(list->currentIndex().data(LibraryListModel::IDRole).toUuid(), before.first());

        auto *editor = s.mainWindow()->findChild<QWidget *>(detail);
        QVERIFY(editor);
        QAbstractButton *remove = nullptr;
        QTRY_VERIFY([&] {
            for (QAbstractButton *button : editor->findChildren<QAbstractButton *>())
                if (button->isVisible() && button->accessibleName().startsWith(u"Delete "_s))
                    remove = button;
            return remove != nullptr;
        }());
        remove->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(remove->hasFocus());
        QTest::keyClick(remove, Qt::Key_Space);
        QTRY_VERIFY(openMessageBox());
        QPointer<QMessageBox> box = openMessageBox();
        QAbstractButton *confirm = nullptr;
        for (QAbstractButton *button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                confirm = button;
        QVERIFY(confirm);
        QTRY_VERIFY(QApplication::activeWindow() == box);
        confirm->setFocus(Qt::TabFocusReason);
        QTest::keyClick(confirm, Qt::Key_Space);
        QTRY_VERIFY(!box || !box->isVisible());

        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
        QTRY_COMPARE(ListScreens::itemIDs(column), before.mid(1));
        QTRY_COMPARE(list->currentIndex().data(LibraryListModel::IDRole).toUuid(), before.at(1));
        // Still there once everything the answer set off has run.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 0);
    }

    // The keyboard's row, on the new-item row or on an item, is where it was after a reload.
    void theKeyboardsRowSurvivesAReload_data() { addScreens(); }
    void theKeyboardsRowSurvivesAReload()
    {
        QFETCH(Kind, kind);
        ListScreens s;
        LibraryListColumn *column = s.open(kind);
        QVERIFY(column);
        QListView *list = column->list();
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        // Down to the second item (which selects it), then up to the new-item row, which stays
        // current while the item stays selected.
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        const QUuid second = list->currentIndex().data(LibraryListModel::IDRole).toUuid();
        QVERIFY(!second.isNull());
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(list->currentIndex().row(), 0);

        s.reload(kind);
        QCoreApplication::processEvents();
        QCOMPARE(list->currentIndex().row(), 0);
        QVERIFY(list->hasFocus());

        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().data(LibraryListModel::IDRole).toUuid(), second);
        s.reload(kind);
        QCoreApplication::processEvents();
        QCOMPARE(list->currentIndex().data(LibraryListModel::IDRole).toUuid(), second);
        QCOMPARE(list->selectionModel()->selectedIndexes().value(0), list->currentIndex());
    }

    // A reload (an autosave, a prompt added elsewhere) while the user types in the editor, or
    // while the keyboard rests on a row, tells a screen reader nothing about the focus: it did not
    // move.
    void aReloadAnnouncesNoFocusThatDidNotMove_data() { addScreens(); }
    void aReloadAnnouncesNoFocusThatDidNotMove()
    {
        if (!QAccessible::isActive())
            QSKIP("needs at-spi2-core (at-spi-bus-launcher)");
        QFETCH(Kind, kind);
        QFETCH(QString, detail);
        ListScreens s;
        // An item chosen with the keyboard, then the keyboard in the editor beside the list.
        QListView *list = s.chooseFirstByKeyboard(kind);
        QVERIFY(list);
        QLineEdit *field = nullptr;
        QTRY_VERIFY((field = s.editorField(detail)));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const int current = list->currentIndex().row();
        QVERIFY(current > 0);

        focusNotices.clear();
        selectionNotices.clear();
        s.reload(kind);
        QCoreApplication::processEvents();
        QVERIFY2(focusNotices.isEmpty(), qPrintable(focusNotices.join(u',')));
        // Nor that the item is selected: it was before.
        QVERIFY2(selectionNotices.isEmpty(), qPrintable(selectionNotices.join(u',')));
        QVERIFY(field->hasFocus());
        QCOMPARE(list->currentIndex().row(), current);

        // The keyboard on the list's row: the row comes back after the reload, unannounced.
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        focusNotices.clear();
        selectionNotices.clear();
        s.reload(kind);
        QCoreApplication::processEvents();
        QVERIFY2(focusNotices.isEmpty(), qPrintable(focusNotices.join(u',')));
        QVERIFY2(selectionNotices.isEmpty(), qPrintable(selectionNotices.join(u',')));
        QCOMPARE(list->currentIndex().row(), current);

        // A row the keyboard really goes to is announced, and selected.
        focusNotices.clear();
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY2(!focusNotices.isEmpty(), "moving the keyboard along the list was not announced");
        QVERIFY2(!selectionNotices.isEmpty(), "the item the keyboard chose was not told as selected");
    }

    // "bad code" typed into a snippet's code field: the field's description, which a reader hears
    // change, changes once, to the error the code settles on, not with each error the code
    // passes through while typed; the settled error is said once.
    void aSnippetCodesErrorReachesTheReaderOnceItSettles()
    {
        if (!m_listening)
            QSKIP("needs at-spi2-core (at-spi-bus-launcher)");
        ListScreens s;
        QVERIFY(s.chooseFirstByKeyboard(Kind::snippets));
        SnippetDetailView *detail = nullptr;
        QTRY_VERIFY((detail = s.mainWindow()->findChild<SnippetDetailView *>()) && detail->isVisible());
        QLineEdit *code = detail->codeField();
        code->setFocus();
        QTRY_VERIFY(code->hasFocus());
        auto &announcer = static_cast<RecordingAnnouncer &>(s.g.services->announcer());
        const qsizetype told = announcer.announcements.size();
        descriptionNotices.clear();
        code->selectAll();
        QTest::keyClicks(code, u"bad code"_s);
        QVERIFY(detail->codeMessage()->isVisible());
        const QString settled = detail->codeMessage()->text();
        QVERIFY(!settled.isEmpty());
        const QString field = code->objectName() + u": "_s;
        QVERIFY2(descriptionNotices.filter(field).isEmpty(), qPrintable(descriptionNotices.join(u'|')));

        // The edit settles at the autosave.
        QTRY_VERIFY_WITH_TIMEOUT(!descriptionNotices.filter(field).isEmpty(), 10000);
        QCOMPARE(descriptionNotices.filter(field), QStringList{field + settled});
        QCOMPARE(code->accessibleDescription(), settled);
        QTRY_COMPARE(announcer.announcements.mid(told).count(settled), 1);
        QCOMPARE(announcer.announcements.mid(told).filter(u"Snippet code"_s).size(), 1);
    }

    // The completion list and the provider menu never take Qt's focus from the text or the button
    // they opened from: once they close (a `}}` that ends the token, a provider chosen), the reader
    // on the bus hears that the keyboard is back there, rather than staying on a row that went.
    void closingACompletionListOrAMenuTellsTheReaderWhereTheKeyboardIs()
    {
        if (!m_listening)
            QSKIP("needs at-spi2-core (at-spi-bus-launcher)");
        ListScreens s;
        QVERIFY(s.chooseFirstByKeyboard(Kind::snippets));
        SnippetDetailView *detail = nullptr;
        QTRY_VERIFY((detail = s.mainWindow()->findChild<SnippetDetailView *>()) && detail->isVisible());
        MarkdownRichTextEditor *content = detail->contentEditor();
        MarkdownTextView *text = content->textView();
        QLineEdit *code = detail->codeField();

        const QString listening = m_reader.listen();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));
        QAccessible::installUpdateHandler(m_previousHandler);
        const auto listenAgain = qScopeGuard([this] {
            QAccessible::installUpdateHandler(recordFocusNotices);
            m_reader.clear();
        });
        // The app takes the reader's subscription in a moment later: move the keyboard until the
        // reader hears it, and note how it hears the text.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (m_reader.focused().isEmpty()) {
                    code->setFocus(Qt::TabFocusReason);
                    text->setFocus(Qt::TabFocusReason);
                }
                return m_reader.settled() && !m_reader.focused().isEmpty();
            }(),
            20000);
        QTRY_VERIFY(text->hasFocus());
        m_reader.clear();
        code->setFocus(Qt::TabFocusReason);
        text->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(m_reader.settled() && m_reader.focused().size() == 2);
        const QString textHeard = m_reader.focused().constLast();
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);

        m_reader.clear();
        QTest::keyClicks(text, u" {{"_s);
        QTRY_VERIFY(content->completionContainer()->isVisible());
        QTest::keyClicks(text, u"VAR:tone}}"_s);
        QTRY_VERIFY(!content->completionContainer()->isVisible());
        QVERIFY(text->hasFocus());
        // (Its rows were heard while it was open.)
        QTRY_VERIFY2(m_reader.settled() &&
                         m_reader.focused().value(m_reader.focused().size() - 1) == textHeard,
                     qPrintable(m_reader.focused().join(u", ")));
        QCOMPARE(m_reader.focused().count(textHeard), 1);

        // The provider menu of an AI profile, by keyboard.
        QListView *profiles = s.chooseFirstByKeyboard(Kind::aiProfiles);
        QVERIFY(profiles);
        AIProfileEditorView *editor = nullptr;
        QTRY_VERIFY((editor = s.mainWindow()->findChild<AIProfileEditorView *>()) && editor->isVisible());
        QPushButton *provider = editor->providerButton();
        provider->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(provider->hasFocus());
        QTRY_VERIFY(m_reader.settled());
        m_reader.clear();
        QTest::keyClick(provider, Qt::Key_Space);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QTest::keyClick(menu, Qt::Key_Down);
        QTRY_VERIFY(m_reader.settled() && !m_reader.focused().isEmpty());
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY(provider->hasFocus());
        QTRY_VERIFY2(m_reader.settled() && m_reader.focused().constLast().startsWith(u"push button: "_s),
                     qPrintable(m_reader.focused().join(u", ")));
    }

    // The tour's run is started from the prompt's text: Run History replaces the screen the
    // keyboard was in. The keyboard goes where the step points and where the reader is told, the
    // run's row, and the arrows move among the runs there, not along the sidebar.
    void aRunStartedInTheTourBringsTheKeyboardAndTheReaderToItsRow()
    {
        if (!m_listening)
            QSKIP("needs at-spi2-core (at-spi-bus-launcher)");
        ListScreens s;
        GuidedDemoManager &demo = s.g.window->view().guidedDemo;
        while (demo.currentStep() && demo.currentStep()->id != QLatin1String("run-prompt"))
            demo.advance();
        QVERIFY(demo.currentStep());
        s.mainWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.mainWindow()));
        s.g.services->appState().openPrompt(s.g.library.researchPrompts.first().id);
        PromptTextBlock *body = nullptr;
        QTRY_VERIFY((body = s.mainWindow()->findChild<PromptTextBlock *>()) && body->isVisible());
        MarkdownTextView *text = body->editor()->textView();
        text->setFocus();
        QTRY_VERIFY(text->hasFocus());

        const QString listening = m_reader.listen();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));
        QAccessible::installUpdateHandler(m_previousHandler);
        const auto listenAgain = qScopeGuard([this] {
            QAccessible::installUpdateHandler(recordFocusNotices);
            m_reader.clear();
        });
        // The app takes the reader's subscription in a moment later: move the keyboard until the
        // reader hears it.
        auto *code = s.mainWindow()->findChild<QLineEdit *>(u"promptCodeField"_s);
        QVERIFY(code);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (m_reader.focused().isEmpty()) {
                    code->setFocus(Qt::TabFocusReason);
                    text->setFocus(Qt::TabFocusReason);
                }
                return m_reader.settled() && !m_reader.focused().isEmpty();
            }(),
            20000);
        QTRY_VERIFY(text->hasFocus());
        QTRY_VERIFY(m_reader.settled());
        m_reader.clear();

        // What the editor's Run reports to the tour, for a run of the library's.
        const QUuid runID = s.g.library.runs.first().id;
        demo.handleRunStarted(runID);
        QCOMPARE(demo.currentStep()->id, QStringLiteral("run-in-progress"));
        RunHistoryListView *history = nullptr;
        QTRY_VERIFY((history = s.mainWindow()->findChild<RunHistoryListView *>()) && history->isVisible());
        QTableView *table = history->table();
        QTRY_COMPARE(QApplication::focusWidget(), table);
        QTRY_COMPARE(history->tableModel()->runIDAt(table->currentIndex().row()), std::optional(runID));
        // Heard last: the run's row. Qt tells of the rows the views make current on the way (the
        // sidebar's Run History, the table's first run); the keyboard's row comes last.
        QTRY_VERIFY2(m_reader.settled() && m_reader.focused()
                                               .value(m_reader.focused().size() - 1)
                                               .startsWith(u"cell: Summarize paper"_s),
                     qPrintable(m_reader.focused().join(u", ")));
        m_reader.clear();
        // The arrows move among the runs, and the reader hears the run reached.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), table);
        QTRY_VERIFY(m_reader.settled() && !m_reader.focused().isEmpty());
        QCOMPARE(m_reader.focused(), QStringList{u"cell: Find sources, Failed"_s});
        QCOMPARE(s.g.services->appState().sidebarSelection(), SidebarSection(Kind::runHistory));
    }

    // Typing a profile's name, or choosing its provider, changes what the closed pickers show:
    // their lists, hidden, tell a reader nothing. The reader on the bus hears only where the
    // keyboard really goes.
    void typingAProfilesNameMovesNoHiddenListItem()
    {
        if (!m_listening)
            QSKIP("needs at-spi2-core (at-spi-bus-launcher)");
        ListScreens s;
        QListView *list = s.chooseFirstByKeyboard(Kind::aiProfiles);
        QVERIFY(list);
        auto *detail = s.mainWindow()->findChild<QWidget *>(u"AIProfileDetailView"_s);
        QVERIFY(detail);
        EditableNameField *name = nullptr;
        QTRY_VERIFY([&] {
            for (EditableNameField *field : detail->findChildren<EditableNameField *>())
                if (field->isVisible())
                    name = field;
            return name != nullptr;
        }());
        QList<QComboBox *> pickers;
        for (QComboBox *picker : detail->findChildren<QComboBox *>())
            if (picker->isVisible())
                pickers.append(picker);
        QVERIFY(!pickers.isEmpty());
        name->startEditing();
        QTRY_VERIFY(name->editor()->hasFocus());
        QCOMPARE(name->editor()->accessibleName(), u"Profile name"_s);

        // What the bridge sends goes to the bus while the user types.
        const QString listening = m_reader.listen();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));
        QAccessible::installUpdateHandler(m_previousHandler);
        const auto listenAgain = qScopeGuard([] { QAccessible::installUpdateHandler(recordFocusNotices); });
        // The app takes the reader's subscription in a moment later: until then nothing is sent.
        // Move the keyboard between the list and a picker until the reader hears it, then back to
        // the name.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (m_reader.focused().isEmpty()) {
                    list->setFocus(Qt::TabFocusReason);
                    pickers.first()->setFocus(Qt::TabFocusReason);
                }
                return m_reader.settled() && !m_reader.focused().isEmpty();
            }(),
            20000);
        name->startEditing();
        QTRY_VERIFY(name->editor()->hasFocus());
        QTRY_VERIFY(m_reader.settled() && !m_reader.focused().filter(u"Profile name"_s).isEmpty());
        m_reader.clear();
        QTest::keyClicks(name->editor(), u" draft"_s);
        // Then the keyboard goes on to a picker: once the reader heard that, all typing sent came in.
        pickers.first()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(m_reader.settled() && !m_reader.focused().isEmpty() &&
                    !m_reader.focused().constLast().isEmpty());
        const QStringList heard = m_reader.focused();
        QVERIFY2(heard.size() == 1 && heard.constLast().startsWith(u"combo box: "_s),
                 qPrintable(heard.join(u", ")));
    }

private:
    ReaderOnBus m_reader;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
    bool m_listening = false;
};

int main(int argc, char **argv)
{
    // The bridge to the accessibility bus comes up with the application, whether or not the
    // desktop says a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    tst_LibraryListScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LibraryListScreens.moc"
