#include "Utilities/UuidText.h"
#include "Views/Snippets/SnippetsViewModel.h"
#include "support/SeededLibrary.h"

#include <QSignalSpy>
#include <QTest>

class tst_SnippetsViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<SeededLibrary> library;
    std::unique_ptr<SnippetsViewModel> model;

    QStringList titles() const
    {
        QStringList result;
        for (const Snippet &snippet : model->snippets())
            result.append(snippet.title);
        return result;
    }

private Q_SLOTS:
    void init()
    {
        library = std::make_unique<SeededLibrary>();
        model = std::make_unique<SnippetsViewModel>(library->snippetRepository());
    }

    void cleanup()
    {
        model.reset();
        library.reset();
    }

    void creatingReadsNothingAndReloadReadsAllByTitle()
    {
        QVERIFY(model->snippets().isEmpty());
        QSignalSpy changed(model.get(), &SnippetsViewModel::snippetsChanged);
        model->reload();
        QCOMPARE(changed.size(), 1);
        const auto expected = library->snippetRepository().fetchSnippets();
        QVERIFY(expected);
        QCOMPARE(model->snippets(), *expected);
        QVERIFY(titles().indexOf(QStringLiteral("Signature")) <
                titles().indexOf(QStringLiteral("Tone guide")));
    }

    // A selection no longer listed moves to the first snippet; none stays none.
    void reloadRepairsTheSelection_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none stays none") << "none"
                                         << "none";
        QTest::newRow("listed stays") << "signature"
                                      << "signature";
        QTest::newRow("gone moves to the first") << "gone"
                                                 << "first";
    }
    void reloadRepairsTheSelection()
    {
        QFETCH(QString, selection);
        QFETCH(QString, expected);
        if (selection == QLatin1String("signature"))
            model->setSelectedID(library->signature.id);
        else if (selection == QLatin1String("gone"))
            model->setSelectedID(UuidText::generate());
        model->reload();
        if (expected == QLatin1String("none"))
            QVERIFY(!model->selectedID());
        else if (expected == QLatin1String("signature"))
            QCOMPARE(model->selectedID(), std::optional<QUuid>(library->signature.id));
        else
            QCOMPARE(model->selectedID(), std::optional<QUuid>(model->snippets().first().id));
    }

    void aFailedReadEmptiesTheListAndTheSelection()
    {
        model->reload();
        model->setSelectedID(library->toneGuide.id);
        QVERIFY(library->exec(QStringLiteral("ALTER TABLE snippets RENAME TO snippets_elsewhere")));
        QSignalSpy selection(model.get(), &SnippetsViewModel::selectedIDChanged);
        model->reload();
        QVERIFY(model->snippets().isEmpty());
        QVERIFY(!model->selectedID());
        QCOMPARE(selection.size(), 1);
    }

    void selectedSnippetIsTheListedOne()
    {
        QVERIFY(!model->selectedSnippet());
        model->reload();
        model->setSelectedID(library->toneGuide.id);
        QCOMPARE(model->selectedSnippet()->title, QStringLiteral("Tone guide"));
        // An id that names no listed snippet selects nothing until the next reload moves it.
        model->setSelectedID(UuidText::generate());
        QVERIFY(!model->selectedSnippet());
    }
};

QTEST_GUILESS_MAIN(tst_SnippetsViewModel)
#include "tst_SnippetsViewModel.moc"
