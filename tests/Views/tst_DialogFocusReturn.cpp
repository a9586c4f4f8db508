// The keyboard after a sheet or a dialog closes, on the X server with no window manager: nobody
// but the application gives the focus back, so a closed sheet would leave it on the root window.
#include "ScreenParts.h"
#include "Views/Controls/LibraryListModel.h"
#include "Views/Editing/HeaderButtons.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/Presenters/AlertPresenter.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorHeader.h"
#include "Views/Prompts/PromptListModel.h"
#include "Views/Prompts/PromptListView.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Snippets/SnippetDetailView.h"
#include "Views/Snippets/SnippetListView.h"
#include "Views/Style/Theme.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Each test shows a real window, sends it key presses and then watches QApplication::focusWidget()
// and activeWindow(). Focus moves through the window system and arrives later, so those checks
// retry instead of reading the value once.
class tst_DialogFocusReturn : public QObject {
    Q_OBJECT

    Theme theme;
    // Built in initTestCase, after the platform check, and not together with the test object. The
    // project sheet test works on it and adds a project to it.
    std::unique_ptr<SeededLibrary> library;

    // Waits until some widget inside `window` has the keyboard, whichever it is. No focus widget
    // at all counts as "not yet". A dialog is its own window(), so focus inside an open sheet does
    // not pass for focus in the window beneath it. Returns false when the wait times out.
    static bool waitForFocusIn(QWidget *window)
    {
        return QTest::qWaitFor([window] {
            QWidget *focus = QApplication::focusWidget();
            return focus && focus->window() == window;
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase keeps the other tests from running, so on another platform
        // plugin the run stops here instead of giving results about focus that mean nothing.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        theme.setScheme(ColorScheme::light);
        library = std::make_unique<SeededLibrary>();
    }

    // New project from the sidebar's + by keyboard: cancelling the sheet gives the + its focus
    // back; creating one (the + is rebuilt with the list) leaves the focus in the window.
    void theProjectSheetGivesTheKeyboardBack()
    {
        ScreenParts parts(*library);
        // Set before the environment is made from the parts. The declaration order below matters
        // too: locals are destroyed in reverse, so the window goes before its controller, and both
        // go before the parts.
        parts.use.theme = &theme;
        const ViewEnvironment environment = parts.environment();
        MainWindowController controller(MainWindowController::Parts::from(environment));
        MainWindowView window(controller, std::make_unique<ScreenFactory>(environment));
        window.resize(1100, 680);
        window.show();
        window.activateWindow();
        // QApplication reports a focus widget only while one of its windows is active, so nothing
        // below can hold before this wait succeeds.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        for (const bool create : {false, true}) {
            // Looked up again in each round, as the button of an earlier round may be gone once
            // the list has been rebuilt.
            auto *plus = window.findChild<QAbstractButton *>(QStringLiteral("newProjectButton"));
            QVERIFY(plus);
            plus->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(plus));
            QTest::keyClick(plus, Qt::Key_Space);
            auto *sidebar = window.findChild<SidebarView *>();
            QTRY_VERIFY(sidebar->sheetPresenter()->sheet());
            // The sheet may be deleted when it closes. The QPointer lets the later check accept
            // either end, destroyed or merely hidden.
            QPointer<QDialog> sheet = sidebar->sheetPresenter()->sheet();
            QVERIFY(waitForFocusIn(sheet));
            if (create) {
                auto *name = sheet->findChild<QLineEdit *>();
                QVERIFY(name);
                // The keys go to whatever has the focus, not to `name`. The sheet must therefore
                // put the keyboard into its text field by itself, or no project gets created.
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Focus Walk"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
            QTRY_VERIFY(!sheet || !sheet->isVisible());
            QVERIFY2(waitForFocusIn(&window), create ? "after Create" : "after Escape");
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&window));
            // Only after Escape is `plus` still the button that opened the sheet; after a create
            // the pointer may refer to a deleted widget and is not used.
            if (!create) {
                QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(plus));
            }
        }
    }

    // Deleting the item open in an editor, from the editor's delete button: the keyboard goes to
    // the list beside it, on the row that took the deleted one's place (the next item, else the one
    // before, else the new-item row), so that Tab and the arrows go on from there.
    void aDeleteFromTheEditorGivesTheKeyboardToTheList_data()
    {
        QTest::addColumn<bool>("snippets");
        QTest::addColumn<QString>("project"); // prompts of this project
        QTest::addColumn<bool>("last");       // the last item, else the first
        QTest::addColumn<int>("step");        // the item that has the keyboard after; 0: the new-item row
        QTest::newRow("snippet, then the next one") << true << QString() << false << 1;
        QTest::newRow("the last snippet, then the one before") << true << QString() << true << -1;
        QTest::newRow("prompt, then the next one") << false << u"research"_s << false << 1;
        QTest::newRow("the last prompt, then the one before") << false << u"research"_s << true << -1;
        // With a single item, first and last are the same, so deleting it leaves no neighbour. A
        // step of 0 makes the test expect the null id of the new-item row.
        QTest::newRow("the only prompt, then the new-prompt row") << false << u"marketing"_s << true << 0;
    }
    void aDeleteFromTheEditorGivesTheKeyboardToTheList()
    {
        QFETCH(bool, snippets);
        QFETCH(QString, project);
        QFETCH(bool, last);
        QFETCH(int, step);
        // A copy of its own: the seeded library stays whole for the other tests.
        SeededLibrary own;
        ScreenParts parts(own);
        parts.use.theme = &theme;
        const ViewEnvironment environment = parts.environment();
        MainWindowController controller(MainWindowController::Parts::from(environment));
        MainWindowView window(controller, std::make_unique<ScreenFactory>(environment));
        window.resize(1100, 680);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        parts.appState.setSidebarSelection(
            snippets
                ? SidebarSection(SidebarSection::Kind::snippets)
                : SidebarSection::project(project == u"research"_s ? own.research.id : own.marketing.id));

        QListView *list = nullptr;
        // The list view comes with the section just selected, perhaps on a later turn. Each
        // attempt searches again and guards against null until a visible list is found.
        QTRY_VERIFY((list = snippets ? (window.findChild<SnippetListView *>()
                                            ? window.findChild<SnippetListView *>()->listView()
                                            : nullptr)
                                     : (window.findChild<PromptListView *>()
                                            ? window.findChild<PromptListView *>()->listView()
                                            : nullptr)) &&
                    list->isVisible());
        // The two roles come from different enums, so both are converted to int to share one
        // conditional expression and one variable.
        const int idRole = snippets ? int(LibraryListModel::IDRole) : int(PromptListModel::PromptIDRole);
        // The new-item row carries no id and reads as a null QUuid, which is how the code below
        // tells it from the items.
        const auto idAt = [&](int row) { return list->model()->index(row, 0).data(idRole).toUuid(); };
        // The items' rows, after the new-item row.
        QList<int> items;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (!idAt(row).isNull())
                items.append(row);
        QVERIFY(items.size() >= 1);
        // With items in rows 1 to 3 and `last` set, `deleted` is 2 and deletedRow is 3; a step of
        // -1 then expects the item in row 2.
        const int deleted = last ? int(items.size()) - 1 : 0;
        const int deletedRow = items.at(deleted);
        const QUuid deletedID = idAt(deletedRow);
        // Read before the delete, because afterwards the rows shift and the same row number would
        // name another item.
        const QUuid expectedID = step == 0 ? QUuid() : idAt(items.at(deleted + step));

        list->setFocus(Qt::TabFocusReason);
        // Making the row current is what brings the item into the editor, whose delete button is
        // awaited next.
        list->setCurrentIndex(list->model()->index(deletedRow, 0));
        QAbstractButton *remove = nullptr;
        QTRY_VERIFY((remove = snippets
                                  ? (window.findChild<SnippetDetailView *>()
                                         ? window.findChild<SnippetDetailView *>()->deleteButton()
                                         : nullptr)
                                  : (window.findChild<PromptDetailView *>()
                                         ? window.findChild<PromptDetailView *>()->header()->deleteButton()
                                         : nullptr)) &&
                    remove->isVisible());
        remove->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(remove));
        QTest::keyClick(remove, Qt::Key_Space);
        DestructiveConfirmationPresenter *presenter =
            snippets ? window.findChild<SnippetListView *>()->confirmationPresenter()
                     : window.findChild<PromptListView *>()->confirmationPresenter();
        QTRY_VERIFY(presenter->dialog());
        QPointer<QMessageBox> box = presenter->dialog();
        QVERIFY(waitForFocusIn(box));
        // Space presses the button that has the focus, so the destructive one is focused
        // explicitly instead of relying on the default of the box.
        presenter->destructiveButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(presenter->destructiveButton(), Qt::Key_Space);
        QTRY_VERIFY(!box || !box->isVisible());

        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&window));
        // The item itself must be gone from the model; focus in the right place would prove little
        // if the delete had not happened.
        for (int row = 0; row < list->model()->rowCount(); ++row)
            QVERIFY(idAt(row) != deletedID);
        QVERIFY(list->currentIndex().isValid());
        QCOMPARE(idAt(list->currentIndex().row()), expectedID);
        // A null id alone says only that the row holds no item, so the position of the new-item
        // row at the top is checked as well.
        if (expectedID.isNull())
            QCOMPARE(list->currentIndex().row(), 0);
        // The arrows go on from there.
        if (list->currentIndex().row() > 0) {
            // Skipped when the current row is 0, where Up has nowhere to go. The earlier index
            // keeps its row number, so it can be compared with the new one.
            const QModelIndex from = list->currentIndex();
            QTest::keyClick(list, Qt::Key_Up);
            QCOMPARE(list->currentIndex().row(), from.row() - 1);
        }
    }

    // Any alert the presenters open: the field that was being typed in has the keyboard again.
    void anAlertGivesTheFocusBackToItsOpener()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *first = new QLineEdit(&window);
        // The second of two fields gets the focus, so a fallback to the first field of the window
        // would be noticed.
        auto *field = new QLineEdit(&window);
        column->addWidget(first);
        column->addWidget(field);
        std::optional<QString> message;
        // The presenter reads the message through the first function and clears it through the
        // second. Both capture locals by reference; the presenter is declared after them, so it is
        // destroyed first.
        AlertPresenter alert(
            &window, [&] { return message; }, [&] { message.reset(); });
        window.resize(300, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

        message = QStringLiteral("The prompt could not be saved.");
        // Setting the variable does nothing by itself; refresh() makes the presenter look at it,
        // and the box is expected to exist as soon as the call returns.
        alert.refresh();
        QPointer<QMessageBox> box = alert.dialog();
        QVERIFY(box);
        QVERIFY(waitForFocusIn(box));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!box || !box->isVisible());
        // Dismissing the box must also have emptied the message through the second function.
        QVERIFY(!message);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    }
};

// Creates the QApplication for the real windows used here; the moc include serves the Q_OBJECT
// class declared in this source file.
QTEST_MAIN(tst_DialogFocusReturn)
#include "tst_DialogFocusReturn.moc"
