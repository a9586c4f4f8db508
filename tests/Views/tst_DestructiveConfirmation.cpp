/*
 * Checks that the presenters turn an optional value held by a model into a message box, and the
 * user's answer back into a cleared value. A test sets a question or an alert on the model,
 * reaches the box through the presenter's dialog(), answers it with a click, a key or a close,
 * then looks at the model and at how often the action ran. A small model defined here drives these
 * tests, except one that deletes a real project through ProjectsViewModel. The window and the
 * model are built anew for each test, and boxes appear and vanish through the event loop, so many
 * checks have to wait.
 */
#include "Services/Shell/NotificationHub.h"
#include "Views/Presenters/AlertPresenter.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Projects/ProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/Style/Theme.h"
#include "support/ScreenshotRenderer.h"
#include "support/SeededLibrary.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A screen's model as far as the presenters bind to it.
class PendingModel : public QObject {
    Q_OBJECT

public:
    // presentDestructiveConfirmations() is given this model and ProjectsViewModel alike, so the
    // accessor has to keep the name both share.
    const std::optional<DestructiveConfirmation> &pendingDeletion() const { return m_pending; }
    void setPendingDeletion(const std::optional<DestructiveConfirmation> &value)
    {
        // Stored before the signal, because the signal carries no value and a receiver reads the
        // getter. It is sent on every call, even when the value is the same.
        m_pending = value;
        Q_EMIT pendingDeletionChanged();
    }
    const std::optional<QString> &alertMessage() const { return m_alert; }
    void setAlertMessage(const std::optional<QString> &value)
    {
        m_alert = value;
        Q_EMIT alertMessageChanged();
    }

Q_SIGNALS:
    void pendingDeletionChanged();
    void alertMessageChanged();

private:
    // Empty means that no question is open; clearing it is how an answered or withdrawn question
    // ends.
    std::optional<DestructiveConfirmation> m_pending;
    std::optional<QString> m_alert;
};

// Builds a question whose action only counts. The action holds a reference to runs, so it must not
// be called after the test's local counter is gone.
DestructiveConfirmation confirmation(const QString &name, int &runs)
{
    return {QUuid::createUuid(), QStringLiteral("Delete %1?").arg(name),
            QStringLiteral("%1 goes for good.").arg(name), QStringLiteral("Delete Project"),
            [&runs] { ++runs; }};
}

// Gives ProjectsViewModel the navigation it asks for: no project counts as shown, and a request to
// show all prompts does nothing.
class NoNavigation final : public ProjectNavigation {
public:
    bool showsProject(const QUuid &) const override { return false; }
    void showAllPromptsWithoutSelection() override {}
};

} // namespace

class tst_DestructiveConfirmation : public QObject {
    Q_OBJECT

    Theme theme;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<PendingModel> model;

private Q_SLOTS:
    void initTestCase() { theme.setScheme(ColorScheme::light); }

    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(480, 320);
        window->show();
        // If the window is not exposed in time, this fails and the test function itself is not
        // run.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        model = std::make_unique<PendingModel>();
    }

    void cleanup()
    {
        // The window goes first, while the model its presenters are bound to still exists.
        window.reset();
        model.reset();
    }

    void theBoxShowsTheQuestion()
    {
        int runs = 0;
        auto *presenter = presentDestructiveConfirmations(window.get(), model.get());
        QVERIFY(!presenter->dialog());
        model->setPendingDeletion(confirmation(QStringLiteral("Research"), runs));
        // The box exists as soon as the value is set, but it becomes visible only later, so
        // visibility is waited for.
        QMessageBox *box = presenter->dialog();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // Window modality blocks the window the box belongs to, not the whole application.
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QStringLiteral("Delete Research?"));
        QCOMPARE(box->informativeText(), QStringLiteral("Research goes for good."));
        QCOMPARE(box->buttons().size(), 2);
        QCOMPARE(box->buttonRole(presenter->destructiveButton()), QMessageBox::DestructiveRole);
        QCOMPARE(presenter->destructiveButton()->text(), QStringLiteral("Delete Project"));
        QCOMPARE(box->buttonRole(presenter->cancelButton()), QMessageBox::RejectRole);
        QCOMPARE(presenter->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(runs, 0);
    }

    void theDestructiveButtonRunsTheActionOnceThenClears()
    {
        int runs = 0;
        auto *presenter = presentDestructiveConfirmations(window.get(), model.get());
        QStringList order;
        // Records the counter at the moment of each change. "cleared after 1" proves that the
        // action ran before the question was cleared; the other order would read "cleared after
        // 0".
        connect(model.get(), &PendingModel::pendingDeletionChanged, this, [this, &order, &runs] {
            order.append(model->pendingDeletion() ? QStringLiteral("set")
                                                  : QStringLiteral("cleared after %1").arg(runs));
        });
        model->setPendingDeletion(confirmation(QStringLiteral("Research"), runs));
        // A QPointer turns null when the box is deleted, which happens some time after the click;
        // a plain pointer would be left dangling.
        QPointer<QMessageBox> box = presenter->dialog();
        QTRY_VERIFY(box->isVisible());
        QTest::mouseClick(presenter->destructiveButton(), Qt::LeftButton);
        QCOMPARE(runs, 1);
        QVERIFY(!model->pendingDeletion());
        QCOMPARE(order, (QStringList{QStringLiteral("set"), QStringLiteral("cleared after 1")}));
        QTRY_VERIFY(!box);
        QVERIFY(!presenter->dialog());
        // Checked again once the box is gone, as closing it must not run the action a second time.
        QCOMPARE(runs, 1);
    }

    void anyOtherAnswerOnlyClears_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("closing the box") << "close";
    }
    void anyOtherAnswerOnlyClears()
    {
        QFETCH(QString, how);
        int runs = 0;
        auto *presenter = presentDestructiveConfirmations(window.get(), model.get());
        model->setPendingDeletion(confirmation(QStringLiteral("Writing"), runs));
        QMessageBox *box = presenter->dialog();
        QTRY_VERIFY(box->isVisible());
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(presenter->cancelButton(), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
        // The three ways out share this end: the question is cleared and the action has not run.
        QTRY_VERIFY(!model->pendingDeletion());
        QCOMPARE(runs, 0);
    }

    void aNewerQuestionReplacesTheShownOne()
    {
        int first = 0;
        int second = 0;
        auto *presenter = presentDestructiveConfirmations(window.get(), model.get());
        model->setPendingDeletion(confirmation(QStringLiteral("Research"), first));
        QMessageBox *box = presenter->dialog();
        model->setPendingDeletion(confirmation(QStringLiteral("Marketing"), second));
        // The open box is reused for the new question, so the pointer stays the same and only its
        // contents change.
        QCOMPARE(presenter->dialog(), box);
        QCOMPARE(box->text(), QStringLiteral("Delete Marketing?"));
        QTest::mouseClick(presenter->destructiveButton(), Qt::LeftButton);
        // The replaced question counts as unanswered: its action stays at 0 and the click runs
        // only the newer one.
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
    }

    void clearedElsewhereTheBoxClosesUnanswered()
    {
        int runs = 0;
        auto *presenter = presentDestructiveConfirmations(window.get(), model.get());
        model->setPendingDeletion(confirmation(QStringLiteral("Research"), runs));
        QPointer<QMessageBox> box = presenter->dialog();
        QTRY_VERIFY(box->isVisible());
        model->setPendingDeletion(std::nullopt);
        // The presenter lets go of the box at once, while the box itself is deleted later from the
        // event loop.
        QVERIFY(!presenter->dialog());
        QTRY_VERIFY(!box);
        QCOMPARE(runs, 0);
    }

    void confirmingDeletesAProjectFromTheLibrary()
    {
        SeededLibrary library;
        NotificationHub hub;
        NoNavigation navigation;
        ProjectsViewModel projects(library.projectRepository(), hub, navigation);
        auto *presenter = presentDestructiveConfirmations(window.get(), &projects);
        // The call leaves the question in the model's pendingDeletion, and that makes the box
        // appear.
        projects.projectDeletionConfirmation(library.marketing);
        // The pointer is tested first, since dialog() is null while no box is open.
        QTRY_VERIFY(presenter->dialog() && presenter->dialog()->isVisible());
        QCOMPARE(presenter->dialog()->text(), QStringLiteral("Delete Marketing?"));
        QTest::mouseClick(presenter->destructiveButton(), Qt::LeftButton);
        QVERIFY(!projects.pendingDeletion());
        // The star unwraps the result of the read; what is inside must be empty, meaning that the
        // project is no longer in the library.
        QVERIFY(!*library.projectRepository().fetchProject(library.marketing.id));
    }

    void failuresAreShownUntilDismissed()
    {
        auto *presenter = presentAlerts(window.get(), model.get());
        model->setAlertMessage(QStringLiteral("Default project cannot be deleted"));
        QPointer<QMessageBox> box = presenter->dialog();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Default project cannot be deleted"));
        QTest::keyClick(box, Qt::Key_Escape);
        // Dismissing the box clears the message in the model, so the same alert does not stay
        // pending.
        QTRY_VERIFY(!model->alertMessage());
        QTRY_VERIFY(!box);

        model->setAlertMessage(QStringLiteral("SQLite error 13: database or disk is full"));
        // The first box has been deleted, so the pointer is set to the new one. This time the
        // model withdraws the message, and the box must close without an answer.
        box = presenter->dialog();
        model->setAlertMessage(std::nullopt);
        QTRY_VERIFY(!box);
    }

    void rendersInLightAndDark()
    {
        int runs = 0;
        auto *presenter = presentDestructiveConfirmations(window.get(), model.get());
        // Takes its text from ProjectsViewModel::deletionMessage(), so the pictures show the
        // wording the application uses for a count of 3.
        model->setPendingDeletion(DestructiveConfirmation{
            QUuid::createUuid(), QStringLiteral("Delete Research?"), ProjectsViewModel::deletionMessage(3),
            QStringLiteral("Delete Project"), [&runs] { ++runs; }});
        QMessageBox *box = presenter->dialog();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const auto shots =
            ScreenshotRenderer::renderShown(*box, QStringLiteral("destructive-confirmation"), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());

        auto *alerts = presentAlerts(window.get(), model.get());
        // An alert opens once its window is the active one again.
        box->reject();
        // The box is window modal, so it has to be gone before the window can become active and
        // the alert can open.
        QTRY_VERIFY(!box->isVisible());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        model->setAlertMessage(QStringLiteral("Default project cannot be deleted"));
        QVERIFY(QTest::qWaitForWindowExposed(alerts->dialog()));
        ScreenshotRenderer::renderShown(*alerts->dialog(), QStringLiteral("project-alert"), theme);
        // Rejecting the box and rendering it in both schemes must not have run the action.
        QCOMPARE(runs, 0);
    }
};

// Message boxes are widgets, so this test needs the full QApplication that QTEST_MAIN creates.
QTEST_MAIN(tst_DestructiveConfirmation)
#include "tst_DestructiveConfirmation.moc"
