// The prompt editors' writer on a real encrypted library: saves land in the order they were handed
// over and their outcomes come back queued in that order; quitting waits for every save and
// delivers it before the event loop is gone; a writer torn down loses no save.
#include "Services/Library/PromptSaveWriter.h"
#include "support/SeededLibrary.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QTest>

namespace {

// A text written out on the writer's thread, held there until the test lets it go.
struct HeldText {
    QSemaphore release;

    std::function<QString()> of(const QString &text)
    {
        return [this, text] {
            release.acquire();
            return text;
        };
    }
};

PromptSave autosave(const Prompt &prompt, const QString &description)
{
    PromptSave save;
    save.prompt = prompt;
    save.prompt.description = description;
    save.persisted = save.prompt;
    return save;
}

} // namespace

class tst_PromptSaveWriter : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SeededLibrary> library;

    const Prompt &summary() const { return library->researchPrompts.at(0); }
    Prompt stored(const QUuid &id) const { return **library->promptRepository().fetchPrompt(id); }

private Q_SLOTS:
    void init() { library = std::make_unique<SeededLibrary>(); }
    void cleanup() { library.reset(); }

    void savesLandAndComeBackInTheOrderTheyWereHandedOver()
    {
        PromptSaveWriter writer(library->promptRepository());
        HeldText held;
        QStringList delivered;
        const auto record = [&delivered](const QString &name) {
            return [&delivered, name](PromptSaveOutcome &outcome) {
                QVERIFY(outcome.written);
                QVERIFY(outcome.result);
                delivered.append(name + QLatin1Char(':') + outcome.writtenPrompt.description);
            };
        };
        PromptSave first = autosave(summary(), QStringLiteral("first"));
        first.text = held.of(QStringLiteral("first text"));
        writer.write(std::move(first), record(QStringLiteral("a")));
        writer.write(autosave(summary(), QStringLiteral("second")), record(QStringLiteral("b")));
        writer.write(autosave(library->researchPrompts.at(1), QStringLiteral("other")),
                     record(QStringLiteral("c")));
        // Handed over: nothing is written or delivered inside write(), and the first holds the rest.
        QVERIFY(writer.isBusy());
        QCoreApplication::processEvents();
        QVERIFY(delivered.isEmpty());
        QCOMPARE(stored(summary().id).description, summary().description);

        held.release.release();
        QTRY_COMPARE(delivered.size(), 3);
        QCOMPARE(delivered, (QStringList{QStringLiteral("a:first"), QStringLiteral("b:second"),
                                         QStringLiteral("c:other")}));
        // The second save of the prompt landed after the first, which held it.
        QCOMPARE(stored(summary().id).description, QStringLiteral("second"));
        QVERIFY(!writer.isBusy());
    }

    void quittingWritesAndDeliversEverySaveAtOnce()
    {
        PromptSaveWriter writer(library->promptRepository());
        HeldText held;
        QStringList delivered;
        PromptSave first = autosave(summary(), QStringLiteral("before quit"));
        first.text = held.of(QStringLiteral("typed before quit"));
        writer.write(std::move(first),
                     [&](PromptSaveOutcome &outcome) { delivered.append(outcome.persisted.promptText); });
        PromptSave left;
        left.kind = PromptSave::Kind::leftPrompt;
        left.prompt = library->researchPrompts.at(1);
        left.prompt.name = QStringLiteral("Left behind");
        left.stored = library->researchPrompts.at(1);
        writer.write(std::move(left),
                     [&](PromptSaveOutcome &outcome) { delivered.append(outcome.writtenPrompt.name); });
        held.release.release();
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        // No event loop ran: the quit itself waited and delivered.
        QCOMPARE(delivered,
                 (QStringList{QStringLiteral("typed before quit"), QStringLiteral("Left behind")}));
        QCOMPARE(stored(summary().id).promptText, QStringLiteral("typed before quit"));
        QCOMPARE(stored(library->researchPrompts.at(1).id).name, QStringLiteral("Left behind"));
        QVERIFY(!writer.isBusy());
    }

    void aWriterTornDownFinishesItsSavesAndDeliversNothing()
    {
        HeldText held;
        bool delivered = false;
        {
            PromptSaveWriter writer(library->promptRepository());
            PromptSave save = autosave(summary(), QStringLiteral("at teardown"));
            save.text = held.of(QStringLiteral("text at teardown"));
            writer.write(std::move(save), [&](PromptSaveOutcome &) { delivered = true; });
            held.release.release();
        }
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
        QCOMPARE(stored(summary().id).description, QStringLiteral("at teardown"));
        QCOMPARE(stored(summary().id).promptText, QStringLiteral("text at teardown"));
    }

    void anAutosaveEqualToTheStoredCopyIsNotWritten()
    {
        PromptSaveWriter writer(library->promptRepository());
        PromptSave save = autosave(summary(), summary().description);
        save.stored = summary();
        std::optional<bool> written;
        writer.write(std::move(save), [&](PromptSaveOutcome &outcome) { written = outcome.written; });
        writer.flush();
        QCOMPARE(written, std::optional<bool>(false));
    }
};

QTEST_GUILESS_MAIN(tst_PromptSaveWriter)
#include "tst_PromptSaveWriter.moc"
