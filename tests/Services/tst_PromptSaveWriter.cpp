// The prompt editors' writer on a real encrypted library: saves land in the order they were handed
// over and their outcomes come back queued in that order; a wait for the saves of a prompt is
// answered once they have landed; quitting waits for every save and delivers it before the event
// loop is gone; a writer torn down loses no save.
#include "Services/Library/PromptSaveWriter.h"
#include "support/SeededLibrary.h"

#include <QCoreApplication>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>

#include <QTest>
#include <memory>

namespace {

// A text written out on the writer's thread, held there until the test lets it go.
// A save's text held on the writer's thread until released; released however the test ends too,
// as the writer's teardown waits for the save, and shared with the writer, which may outlive it.
struct HeldText {
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();

    HeldText() = default;
    HeldText(const HeldText &) = delete;
    HeldText &operator=(const HeldText &) = delete;
    ~HeldText() { gate->release(); }

    void release() { gate->release(); }
    std::function<QString()> of(const QString &text)
    {
        return [gate = gate, text] {
            gate->acquire();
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

        held.release();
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
        held.release();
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
            held.release();
        }
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
        QCOMPARE(stored(summary().id).description, QStringLiteral("at teardown"));
        QCOMPARE(stored(summary().id).promptText, QStringLiteral("text at teardown"));
    }

    // A prompt's latest copy: the caller's stored copy while no save of it is on its way; else the
    // last save's fields at once, and its text, bound to that save, once the writer's thread has
    // written it out (told in a later turn, on this thread), or at once when it is written already.
    void theLatestCopyIsTheLastSaveOnItsWay()
    {
        PromptSaveWriter writer(library->promptRepository());
        QObject context;
        int told = 0;
        const auto tell = [&told] { ++told; };
        PromptSaveWriter::LatestCopy latest = writer.latestCopy(summary(), &context, tell);
        QCOMPARE(latest.prompt, summary());
        QVERIFY(!latest.text);

        HeldText held;
        PromptSave first = autosave(summary(), QStringLiteral("first"));
        first.text = held.of(QStringLiteral("first text"));
        writer.write(std::move(first), [](PromptSaveOutcome &) {});
        PromptSave second = autosave(summary(), QStringLiteral("second"));
        second.text = [] { return QStringLiteral("second text"); };
        writer.write(std::move(second), [](PromptSaveOutcome &) {});
        latest = writer.latestCopy(summary(), &context, tell);
        QCOMPARE(latest.prompt.description, QStringLiteral("second"));
        QVERIFY(latest.text);
        // Behind the first save, held on the writer's thread.
        QCoreApplication::processEvents();
        QCOMPARE(told, 0);
        held.release();
        QTRY_COMPARE(told, 1);
        QCOMPARE(latest.text(), QStringLiteral("second text"));
        // Written out: at once, whether its outcome came back yet or not.
        latest = writer.latestCopy(stored(summary().id), &context, tell);
        QVERIFY(!latest.text);
        QCOMPARE(latest.prompt.promptText, QStringLiteral("second text"));
        QTRY_VERIFY(!writer.isBusy());
        QCOMPARE(writer.latestCopy(stored(summary().id), &context, tell).prompt, stored(summary().id));
        QCOMPARE(told, 1);
    }

    // A wait covers the saves of its prompt handed over before it: it is answered right after the
    // outcome of the last of them was delivered, with that save's failure; a wait on every prompt
    // covers them all; a wait whose context went, or one open when the application quits, is
    // never answered.
    void aWaitIsAnsweredOnceTheSavesItCoversHaveLanded()
    {
        PromptSaveWriter writer(library->promptRepository());
        const Prompt &other = library->researchPrompts.at(1);
        QStringList events;
        const auto note = [&events](const QString &name) {
            return [&events, name](PromptSaveOutcome &) { events.append(name); };
        };
        const auto answer = [&events](const QString &name) {
            return [&events, name](const std::optional<QString> &failure) {
                events.append(name + (failure ? QStringLiteral(" failed") : QStringLiteral(" stored")));
            };
        };
        writer.whenStored(summary().id, this, answer(QStringLiteral("nothing on its way")));
        QCOMPARE(events, QStringList{QStringLiteral("nothing on its way stored")});
        events.clear();

        HeldText held;
        PromptSave first = autosave(summary(), QStringLiteral("first"));
        first.text = held.of(QStringLiteral("first text"));
        writer.write(std::move(first), note(QStringLiteral("first delivered")));
        // Another prompt's code: the library refuses it.
        PromptSave taken = autosave(summary(), QStringLiteral("taken"));
        taken.prompt.chainCode = taken.persisted.chainCode = other.chainCode;
        writer.write(std::move(taken), note(QStringLiteral("taken delivered")));
        writer.whenStored(summary().id, this, answer(QStringLiteral("summary")));
        writer.write(autosave(other, QStringLiteral("other")), note(QStringLiteral("other delivered")));
        writer.whenEveryStored(this, [&](const PromptSaveWriter::FailedSaves &failed) {
            events.append(QStringLiteral("every: ") + QString::number(failed.size()) +
                          QStringLiteral(" failed"));
        });
        auto *gone = new QObject;
        writer.whenStored(other.id, gone, answer(QStringLiteral("gone")));
        writer.write(autosave(summary(), QStringLiteral("after")), note(QStringLiteral("after delivered")));
        writer.whenEveryStored(this, [&](const PromptSaveWriter::FailedSaves &failed) {
            events.append(QStringLiteral("every again: ") + QString::number(failed.size()) +
                          QStringLiteral(" failed"));
        });
        PromptSave last = autosave(other, QStringLiteral("last"));
        HeldText lastHeld;
        last.text = lastHeld.of(other.promptText);
        writer.write(std::move(last), note(QStringLiteral("last delivered")));
        writer.whenStored(other.id, this, answer(QStringLiteral("left open at quit")));
        delete gone;
        QCoreApplication::processEvents();
        QVERIFY(events.isEmpty());

        held.release();
        QTRY_VERIFY(events.size() >= 7);
        QCOMPARE(events, (QStringList{
                             QStringLiteral("first delivered"),
                             QStringLiteral("taken delivered"),
                             QStringLiteral("summary failed"),
                             QStringLiteral("other delivered"),
                             QStringLiteral("every: 1 failed"),
                             QStringLiteral("after delivered"),
                             // The later save of the prompt landed: its failure no longer counts.
                             QStringLiteral("every again: 0 failed"),
                         }));
        lastHeld.release();
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        QCOMPARE(events.last(), QStringLiteral("last delivered"));
        QCOMPARE(events.size(), 8);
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
