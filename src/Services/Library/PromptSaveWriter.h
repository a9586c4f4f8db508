#pragma once

#include "Models/Prompt.h"
#include "Storage/PromptRepository.h"
#include "Storage/RepositoryFailure.h"
#include "Utilities/Expected.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;
class PromptSaveText;
class PromptSaveWriterWorker;

// What storing a prompt's edit comes to, by the editor's rules: the message the code earns (a
// broken rule, or another prompt holding it; a failed lookup counts it as unique), and what storing
// the edit of a prompt the editor has left writes.
namespace PromptSaveRules {

std::optional<QString> codeMessage(const Prompt &prompt, const PromptRepository &repository);
// The same, for the GUI thread: a code free among `listed` (prompts already read, the lists the
// editor's host keeps) is free without reading the library, as nearly every check finds; only a
// code they show taken is looked up, as the lists may be older than the library (a failed lookup
// keeps the lists' answer). A code taken since the lists were read is still refused by the write.
std::optional<QString> codeMessage(const Prompt &prompt, const QList<Prompt> &listed,
                                   const PromptRepository &repository);

// A code the user had fixed, changed in the working copy.
bool isLockedCodeChange(const Prompt &edited, const Prompt &stored);

struct LeftPromptWrite {
    Prompt prompt;
    bool preserveCode = false;
};
// By the autosave's rules, except that a change of a fixed code that other prompts name keeps the
// stored code, as nobody is left to ask. None when nothing needs storing; `evenWhenEqual` when the
// copy last stored may not be the last one written.
std::optional<LeftPromptWrite> leftPromptWrite(const PromptRepository &repository, const Prompt &edited,
                                               const Prompt &stored, bool evenWhenEqual = false);

} // namespace PromptSaveRules

// One save of the prompt editor, as it hands it over.
struct PromptSave {
    enum class Kind { autosave, leftPrompt };
    Kind kind = Kind::autosave;
    // The working copy when the save was made; its text comes from `text` when there is one.
    Prompt prompt;
    // Writes the text out, on the writer's thread (or first on another that needs it, latestCopy).
    std::function<QString()> text;
    // Autosave: what counts as stored once written; preserveCode keeps the stored code and lock.
    Prompt persisted;
    bool preserveCode = false;
    // The copy last stored as the editor knew it: an autosave equal to it is not written; the edit
    // of a prompt left is compared with it by PromptSaveRules::leftPromptWrite.
    std::optional<Prompt> stored;
    // The edit of a prompt left is stored even when it equals `stored`.
    bool evenWhenEqual = false;
};

// What became of a save.
struct PromptSaveOutcome {
    bool written = false; // false: nothing needed storing
    Prompt writtenPrompt;
    Prompt persisted;
    Expected<void, RepositoryFailure> result;
    // The pin the write replaced, and the row the lists show, read back after the write.
    std::optional<bool> pinBefore;
    std::optional<Prompt> storedRow;
};

// The prompt editors' saves, written on a thread of its own one at a time in the order they were
// handed over, so that a later save of a prompt never lands before an earlier one, whichever
// editor made them, and no save makes the GUI thread wait for the disk or for writing a long text
// out. Each outcome comes back to the thread that handed the save over, in the same order, through
// a queued signal of the thread's half; the save's `delivery` then takes it.
//
// It is the one place that knows which saves are still on their way, and so what a prompt's latest
// copy is: whatever reads a prompt from the library to run or export it asks whenStored first, and
// a screen opening a prompt asks latestCopy, whichever screen made the saves and whether or not it
// still shows the prompt. A wait is answered on the GUI thread, after the
// outcome of the last save it covers was delivered; nothing waits for the disk.
//
// The only blocking wait is flush(): at quit, when the event loop will not run again, it waits for
// every save handed over and delivers the outcomes at once. The thread starts with the first save
// and is flushed when the application is about to quit, while the library is still open; the
// waits not answered then are dropped, as nothing starts while the application quits. A writer
// torn down finishes its saves first and delivers nothing more.
class PromptSaveWriter final : public QObject {
    Q_OBJECT

public:
    using Delivery = std::function<void(PromptSaveOutcome &)>;
    // The prompts whose last save a wait covered failed, with that failure's description: a later
    // save of the same prompt that landed clears an earlier failure.
    using FailedSaves = QHash<QUuid, QString>;

    explicit PromptSaveWriter(PromptRepository repository, QObject *parent = nullptr);
    ~PromptSaveWriter() override;

    void write(PromptSave save, Delivery delivery);
    // Saves handed over whose outcome is not delivered yet.
    bool isBusy() const { return !m_deliveries.isEmpty(); }
    // Waits until every save handed over is written, then delivers every outcome, in order.
    void flush();

    // The prompt's latest copy, stored or on its way: what the last save of it handed over and not
    // delivered yet will store, which a screen opening the prompt meanwhile shows rather than the
    // older copy the library still holds; else `stored`, the library's copy as the caller read it.
    struct LatestCopy {
        Prompt prompt;
        // Set while that save's text is still to be written out (prompt.promptText is then not
        // it): writes it out now, or gives it once written, on any thread; bound to that save's
        // own text.
        std::function<QString()> text;
    };
    // When the text is still to be written out, `written` is called on this thread in a later turn,
    // once the writer's thread has written it out (so that `text` gives it at once); not when
    // `context` goes first.
    LatestCopy latestCopy(const Prompt &stored, QObject *context, std::function<void()> written);

    // Calls `landed` once every save of the prompt handed over so far has landed and its outcome
    // was delivered, with the failure of the last of them (none when it was stored or needed no
    // write); at once when none is on its way. Not when `context` goes first.
    void whenStored(const QUuid &promptID, QObject *context,
                    std::function<void(const std::optional<QString> &failure)> landed);
    // The same for every save handed over so far, of any prompt.
    void whenEveryStored(QObject *context, std::function<void(const FailedSaves &failed)> landed);

private:
    struct Pending {
        QUuid promptID;
        Delivery delivery;
    };
    // A save handed over, until its outcome is delivered.
    struct OnItsWay {
        quint64 number = 0;
        Prompt prompt;
        std::shared_ptr<PromptSaveText> text; // null when the save carries no text of its own
    };
    struct TextWaiter {
        quint64 save = 0;
        QPointer<QObject> context;
        std::function<void()> written;
    };
    struct Waiter {
        std::optional<QUuid> promptID; // none: every prompt
        quint64 upTo = 0;              // the number of the last save it covers
        QPointer<QObject> context;
        FailedSaves failed;
        std::function<void(const FailedSaves &)> landed;
    };

    // Takes the outcomes written so far, in order; a delivery may flush or deliver again meanwhile.
    void deliver();
    void wait(std::optional<QUuid> promptID, QObject *context,
              std::function<void(const FailedSaves &)> landed);
    // The text of save number `number` was written out: answers who waited for it.
    void textWritten(quint64 number);
    // Notes the outcome of save number `number` in the waits that cover it.
    void noteOutcome(quint64 number, const QUuid &promptID, const PromptSaveOutcome &outcome);
    // Answers every wait whose saves have all been delivered.
    void answerWaiters();

    PromptRepository m_repository;
    QThread *m_thread = nullptr;
    PromptSaveWriterWorker *m_worker = nullptr;
    QList<Pending> m_deliveries;
    // Numbers the saves handed over, from 1, and counts those delivered.
    quint64 m_handed = 0;
    quint64 m_delivered = 0;
    // The last save handed over of each prompt with a save on its way.
    QHash<QUuid, OnItsWay> m_lastOfPrompt;
    std::vector<Waiter> m_waiters;
    std::vector<TextWaiter> m_textWaiters;
    // Filled by the thread, taken here.
    QMutex m_outboxMutex;
    QList<PromptSaveOutcome> m_outbox;
};
