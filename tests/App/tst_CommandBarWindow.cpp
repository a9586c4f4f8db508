// The command bar in its floating window on the test session's X server: the window takes the
// bar's size on the next turn, keeping its top edge and centre, and the first typed character
// reaches the search field.
#include "App/CommandBarPanelWindow.h"
#include "App/DesktopCommandBarPanelFactory.h"
#include "App/DesktopWindowSystem.h"
#include "Views/CommandBar/CommandBarModel.h"
#include "Views/CommandBar/CommandBarView.h"

#include "Views/CommandBarFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace {

struct Shell {
    Shell()
    {
        panels.setContentMaker([this](AppState &state, QWidget *parent) {
            CommandBarModel::Collaborators parts = f.collaborators();
            parts.appState = &state;
            return new CommandBarView(new CommandBarModel(parts), nullptr, nullptr, parent);
        });
    }

    CommandBarFixture f;
    DesktopCommandBarPanelFactory panels;
    DesktopWindowSystem windows;
    AppState state{f.settings, f.sidebar, panels, windows};
};

CommandBarPanelWindow *shownCommandBar()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *bar = qobject_cast<CommandBarPanelWindow *>(widget); bar && bar->isVisible())
            return bar;
    }
    return nullptr;
}

} // namespace

class tst_CommandBarWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void theWindowFollowsTheBarKeepingTopAndCentre()
    {
        Shell shell;
        for (int i = 1; i <= 3; ++i)
            shell.f.addPrompt(QStringLiteral("Zephyr %1").arg(i));
        shell.state.openCommandBar();
        QPointer<CommandBarPanelWindow> bar = shownCommandBar();
        QVERIFY(bar);
        auto *view = bar->findChild<CommandBarView *>();
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        const int top = bar->y();
        const int centre = bar->x() + bar->width() / 2;

        // No pinned prompts: the empty state.
        QTRY_COMPARE(bar->size(), QSize(960, 365));
        QCOMPARE(bar->y(), top);
        QCOMPARE(bar->x() + bar->width() / 2, centre);

        // Rows come: the window grows downwards.
        view->model().setQuery(QStringLiteral("Zephyr"));
        QTRY_COMPARE(bar->size(), QSize(960, 131 + 276 + 46));
        QCOMPARE(bar->y(), top);
        QCOMPARE(bar->x() + bar->width() / 2, centre);

        // And go.
        view->model().setQuery(QStringLiteral("Zephyr 2"));
        QTRY_COMPARE(bar->size(), QSize(960, 275));
        QCOMPARE(bar->y(), top);
        shell.state.dismissCommandBar(false);
        QTRY_VERIFY(!bar);
    }

    void theFirstTypedCharacterReachesTheSearchField()
    {
        Shell shell;
        shell.state.openCommandBar();
        QPointer<CommandBarPanelWindow> bar = shownCommandBar();
        QVERIFY(bar);
        auto *view = bar->findChild<CommandBarView *>();
        QTRY_COMPARE(QApplication::activeWindow(), bar.data());
        QTRY_COMPARE(QApplication::focusWidget(), view->searchField());
        QTest::keyClick(bar->windowHandle(), Qt::Key_S);
        QCOMPARE(view->searchField()->text(), QStringLiteral("s"));
        QCOMPARE(view->model().query(), QStringLiteral("s"));
        shell.state.dismissCommandBar(false);
        QTRY_VERIFY(!bar);
    }
};

QTEST_MAIN(tst_CommandBarWindow)
#include "tst_CommandBarWindow.moc"
