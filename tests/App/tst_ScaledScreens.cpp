// The main window's screens on a display scaled as QT_SCALE_FACTOR says (the program runs at 100 %,
// 125 % and 200 %): every list draws each row where the row is, so that its name lies inside it and
// a click on the name picks it, with an item open beside it (a prompt with tokens in its editor, a
// run's page). PNG renders at each scale.
#include "Services/Shell/AppState.h"
#include "Services/Shell/SidebarSection.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"
#include "Views/Controls/LibraryListColumn.h"
#include "Views/Controls/LibraryListModel.h"
#include "Views/Prompts/PromptListModel.h"
#include "Views/Prompts/PromptListView.h"
#include "Views/RunHistory/RunHistoryListView.h"
#include "Views/RunHistory/RunHistoryTableModel.h"
#include "Views/Shell/ViewEnvironment.h"
#include "support/PaintedTexts.h"
#include "support/ScreenshotRenderer.h"

#include "MainWindowGraph.h"

#include <QListView>
#include <QTableView>
#include <QTest>
#include <QThreadPool>

#include <algorithm>

using Kind = SidebarSection::Kind;
using namespace Qt::StringLiterals;

namespace {

// A list long enough that a row drawn a little off lands on another one.
constexpr int extraPrompts = 12;

// The main window at the size the lists were seen in, with more prompts in Research, two triggers
// and a second profile.
struct ScaledWindow {
    ScaledWindow()
    {
        for (int i = 0; i < extraPrompts; ++i) {
            Prompt prompt;
            prompt.id = UuidText::generate();
            prompt.projectID = g.library.research.id;
            prompt.name = QStringLiteral("Research note %1").arg(i + 1, 2, 10, QLatin1Char('0'));
            prompt.chainCode = QStringLiteral("research-note-%1").arg(i + 1);
            prompt.promptText = QStringLiteral("Sum up {{VAR:topic}} in {{VAR:length}} words.");
            prompt.createdAt = prompt.updatedAt = QDateTime(QDate(2026, 3, 1), QTime(8, i), Qt::UTC);
            if (!g.library.promptRepository().createPrompt(prompt))
                qFatal("cannot store a prompt");
        }
        g.addTriggers({QStringLiteral("Inbox watcher"), QStringLiteral("Reports watcher")});
        (void)g.scriptedProfile();
        (void)g.scriptedProfile();
        window()->resize(1400, 900);
    }

    QMainWindow *window() const { return g.window->scene().mainWindow(); }

    // Until what the screens read on their pool is in: the pool idle on two looks in a row, with a
    // turn of the event loop between them that delivers what it handed back.
    bool settle() const
    {
        QThreadPool &pool = g.window->view().screenThreadPool;
        int idleLooks = 0;
        return QTest::qWaitFor([&] {
            idleLooks = pool.activeThreadCount() == 0 ? idleLooks + 1 : 0;
            return idleLooks >= 2;
        });
    }

    // Shows `kind` and gives its list once it lists at least `rows` rows.
    QAbstractItemView *open(Kind kind, int rows)
    {
        AppState &state = g.services->appState();
        state.setSidebarSelection(kind == Kind::project ? SidebarSection::project(g.library.research.id)
                                                        : SidebarSection(kind));
        QAbstractItemView *shown = nullptr;
        const bool found = QTest::qWaitFor([&] {
            shown = listOf(kind);
            return shown && shown->isVisible() && shown->model() && shown->model()->rowCount() >= rows;
        });
        return found ? shown : nullptr;
    }

    QAbstractItemView *listOf(Kind kind) const
    {
        switch (kind) {
        case Kind::allPrompts:
        case Kind::project:
            for (PromptListView *view : window()->findChildren<PromptListView *>())
                if (view->isVisible())
                    return view->listView();
            return nullptr;
        case Kind::runHistory:
            for (RunHistoryListView *view : window()->findChildren<RunHistoryListView *>())
                if (view->isVisible())
                    return view->table();
            return nullptr;
        default:
            for (LibraryListColumn *column : window()->findChildren<LibraryListColumn *>())
                if (column->isVisible())
                    return column->list();
            return nullptr;
        }
    }

    MainWindowGraph g;
};

// The name a row shows, or none for a row without one (the new-item rows).
QString rowName(Kind kind, const QModelIndex &index)
{
    switch (kind) {
    case Kind::allPrompts:
    case Kind::project:
        return index.data(PromptListModel::PromptIDRole).toUuid().isNull() ? QString()
                                                                           : index.data().toString();
    case Kind::runHistory:
        return index.data().toString();
    default:
        // Items read as their name first.
        return index.data(LibraryListModel::IDRole).toUuid().isNull()
                   ? QString()
                   : index.data(Qt::AccessibleTextRole).toString().section(QStringLiteral(", "), 0, 0);
    }
}

} // namespace

class tst_ScaledScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyScreenDrawsWhereItIs_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("screen");
        const QList<std::pair<Kind, QString>> screens{
            {Kind::allPrompts, u"all-prompts"_s}, {Kind::project, u"project"_s},
            {Kind::snippets, u"snippets"_s},      {Kind::aiProfiles, u"ai-profiles"_s},
            {Kind::triggers, u"triggers"_s},      {Kind::runHistory, u"run-history"_s}};
        for (const auto &[kind, screen] : screens)
            QTest::newRow(qPrintable(screen)) << kind << screen;
    }
    // With an item open beside each list (a prompt with tokens in its editor, a run's page).
    void everyScreenDrawsWhereItIs()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, screen);
        ScaledWindow s;
        const qreal ratio = s.window()->devicePixelRatioF();
        QAbstractItemView *list = s.open(kind, 2);
        QVERIFY(list);
        // The second row holding a name, chosen as a user would.
        QAbstractItemModel *model = list->model();
        int chosen = -1;
        for (int row = 0, named = 0; row < model->rowCount() && chosen < 0; ++row)
            if (!rowName(kind, model->index(row, 0)).isEmpty() && ++named == 2)
                chosen = row;
        QVERIFY(chosen >= 0);
        list->setCurrentIndex(model->index(chosen, 0));
        QVERIFY(s.settle());

        const int nameColumn = kind == Kind::runHistory ? int(RunHistoryTableModel::prompt) : 0;
        QStringList misplaced;
        QTRY_VERIFY2(
            (misplaced = misplacedRows(
                 *list, ratio, [kind](const QModelIndex &index) { return rowName(kind, index); }, nameColumn))
                .isEmpty(),
            qPrintable(misplaced.join(u'\n')));
        QVERIFY(!ScreenshotRenderer::renderScaled(*s.window(), u"scaled-"_s + screen, ratio).isNull());
    }

    // In a project's list the name drawn is the prompt a click opens, row after row.
    void aClickOnADrawnNameOpensThatPrompt()
    {
        ScaledWindow s;
        const qreal ratio = s.window()->devicePixelRatioF();
        QAbstractItemView *list = s.open(Kind::project, extraPrompts);
        QVERIFY(list);
        QVERIFY(s.settle());
        QWidget *viewport = list->viewport();
        const QPoint origin = viewport->mapTo(list, QPoint(0, 0));
        // Once every name in view is drawn.
        QList<PaintedText> painted;
        QTRY_VERIFY([&] {
            painted = paintedTextItems(*list, ratio);
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                const QString name = rowName(Kind::project, index);
                if (name.isEmpty() || !viewport->rect().contains(list->visualRect(index)))
                    continue;
                if (std::none_of(painted.cbegin(), painted.cend(),
                                 [&](const PaintedText &item) { return item.text == name; }))
                    return false;
            }
            return true;
        }());
        int clicked = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QString name = rowName(Kind::project, index);
            if (name.isEmpty() || !viewport->rect().contains(list->visualRect(index)))
                continue;
            const auto drawn = std::find_if(painted.cbegin(), painted.cend(),
                                            [&](const PaintedText &item) { return item.text == name; });
            QVERIFY2(drawn != painted.cend(), qPrintable(name));
            const QPoint at = drawn->box.center().toPoint() - origin;
            QVERIFY2(viewport->rect().contains(at), qPrintable(name));
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
            QTRY_COMPARE(list->currentIndex().data(PromptListModel::PromptIDRole).toUuid(),
                         index.data(PromptListModel::PromptIDRole).toUuid());
            ++clicked;
        }
        QVERIFY(clicked >= extraPrompts / 2);
    }
};

QTEST_MAIN(tst_ScaledScreens)
#include "tst_ScaledScreens.moc"
