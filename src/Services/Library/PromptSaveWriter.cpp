/*
 * Stores prompt edits on one worker thread and brings each outcome back to the thread that owns
 * the writer. write() numbers a save, appends its delivery to m_deliveries and queues it to the
 * worker, which stores it, appends the outcome to the mutex-guarded outbox and signals. deliver()
 * pairs the front of the outbox with the front of m_deliveries, so both lists must keep the order
 * of hand-over. The same numbers decide when waits for a save or for its text are answered. The
 * rules at the top decide whether an edit is stored and which code it keeps.
 */
#include "Services/Library/PromptSaveWriter.h"

#include "Models/PromptChainCode.h"
#include "Storage/CodedSave.h"
#include "Utilities/AppLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>

#include <utility>

namespace {

QString normalizedCode(const Prompt &prompt)
{
    return PromptChainCode::normalized(prompt.chainCode);
}

QString takenMessage(const QString &norm)
{
    return QStringLiteral("A prompt with code @") + norm + QStringLiteral(" already exists.");
}

} // namespace

namespace PromptSaveRules {

std::optional<QString> codeMessage(const Prompt &prompt, const PromptRepository &repository)
{
    if (auto message = PromptChainCode::validationMessage(prompt.chainCode))
        return message;
    const QString norm = normalizedCode(prompt);
    auto existing = repository.fetchPromptByCode(norm);
    // The outer test is for a query that failed, *existing for one that found nobody. The prompt's
    // own row is no clash, so an edit that leaves its code alone passes.
    if (!existing)
        AppLog::error(AppLog::storage(), "Prompt editor: looking up a prompt code failed: %1",
                      existing.error().description());
    else if (*existing && (*existing)->id != prompt.id)
        return takenMessage(norm);
    return std::nullopt;
}

std::optional<QString> codeMessage(const Prompt &prompt, const QList<Prompt> &listed,
                                   const PromptRepository &repository)
{
    if (auto message = PromptChainCode::validationMessage(prompt.chainCode))
        return message;
    const QString norm = normalizedCode(prompt);
    // A first sift without a full Unicode lowercasing per prompt (this runs at every save, over
    // every prompt): stored codes are already keys, and the library has the last word on a match.
    const QString key = CodedSave::codeKey(norm);
    // Without the isEmpty() test an empty key would match every listed prompt that has no code.
    // The prompt's own entry in the list is left out by its id.
    const bool listedTaken =
        !key.isEmpty() && std::any_of(listed.cbegin(), listed.cend(), [&](const Prompt &other) {
            return other.id != prompt.id &&
                   QStringView(other.chainCode).trimmed().compare(key, Qt::CaseInsensitive) == 0;
        });
    if (!listedTaken)
        return std::nullopt;
    auto existing = repository.fetchPromptByCode(norm);
    // The opposite choice to the other overload: the list has already shown the code as taken, so
    // a lookup that gives no answer refuses it instead of letting it pass.
    if (!existing) {
        AppLog::error(AppLog::storage(), "Prompt editor: looking up a prompt code failed: %1",
                      existing.error().description());
        return takenMessage(norm);
    }
    if (*existing && (*existing)->id != prompt.id)
        return takenMessage(norm);
    return std::nullopt;
}

bool isLockedCodeChange(const Prompt &edited, const Prompt &stored)
{
    // The stored copy's lock counts, not the edited one's, so unlocking and changing the code in
    // one edit is still a locked change. Comparing normalized codes ignores differences that
    // normalizing removes.
    return stored.isCodeLocked && normalizedCode(stored) != normalizedCode(edited);
}

std::optional<LeftPromptWrite> leftPromptWrite(const PromptRepository &repository, const Prompt &edited,
                                               const Prompt &stored, bool evenWhenEqual)
{
    if (edited == stored && !evenWhenEqual)
        return std::nullopt;
    // A refused code does not hold back the rest of the edit: it is still stored, with the code
    // the library already has.
    const bool valid = !codeMessage(edited, repository);
    bool preserveCode = !valid;
    if (valid && isLockedCodeChange(edited, stored)) {
        auto count = repository.countPromptsReferencingCode(normalizedCode(stored), edited.id);
        preserveCode = count && *count > 0;
    }
    Prompt toSave = edited;
    // `persisted` is what the row would hold with the old code and lock. If only the code was
    // changed, to one that is taken, it equals `stored` and nothing is written. toSave keeps the
    // edited code even so; the preserveCode flag makes store() pick the update that leaves the
    // code alone.
    if (preserveCode) {
        Prompt persisted = edited;
        persisted.chainCode = stored.chainCode;
        persisted.isCodeLocked = stored.isCodeLocked;
        if (persisted == stored && !evenWhenEqual)
            return std::nullopt;
    } else {
        toSave.chainCode = normalizedCode(edited);
    }
    return LeftPromptWrite{toSave, preserveCode};
}

} // namespace PromptSaveRules

namespace {

// Writes the text out, then stores the prompt.
PromptSaveOutcome store(const PromptSave &save, const PromptRepository &repository)
{
    PromptSaveOutcome outcome;
    Prompt prompt = save.prompt;
    outcome.persisted = save.persisted;
    // The text goes into both copies before anything is compared: leftPromptWrite() looks at
    // `prompt`, the autosave test at outcome.persisted. Filled in later, a change of text alone
    // would pass for no change.
    if (save.text)
        prompt.promptText = outcome.persisted.promptText = save.text();
    bool preserveCode = save.preserveCode;
    if (save.kind == PromptSave::Kind::leftPrompt) {
        const auto write = PromptSaveRules::leftPromptWrite(
            repository, prompt, save.stored.value_or(Prompt()), save.evenWhenEqual);
        if (!write)
            return outcome;
        prompt = write->prompt;
        preserveCode = write->preserveCode;
    } else if (save.stored && outcome.persisted == *save.stored) {
        return outcome;
    }
    // Set before the update is tried, so `written` means that a write was needed, not that it
    // succeeded. A failure is `written` together with an error in `result`, which is the test
    // noteOutcome() and the destructor make.
    outcome.written = true;
    outcome.writtenPrompt = prompt;
    // Has to be read before the update replaces it. A failed read leaves pinBefore empty and does
    // not stop the write.
    if (auto before = repository.fetchPrompt(prompt.id); before && *before)
        outcome.pinBefore = (*before)->isPinned;
    outcome.result =
        preserveCode ? repository.updatePromptPreservingCode(prompt) : repository.updatePrompt(prompt);
    if (!outcome.result)
        return outcome;
    // The row the lists show, read here rather than on the GUI thread.
    if (auto after = repository.fetchPrompt(prompt.id); after && *after)
        outcome.storedRow = std::move(**after);
    return outcome;
}

} // namespace

// A save's text, written out once: by the writer's thread as it stores the save, or first by whoever
// needs it meanwhile (a screen opening the prompt). Neither waits for the other: while one writes it,
// another asking writes its own, and the first result is kept.
class PromptSaveText {
public:
    explicit PromptSaveText(std::function<QString()> write) : m_write(std::move(write)) {}

    QString value()
    {
        if (std::optional<QString> written = ifWritten())
            return *written;
        // Runs outside the lock, so that ifWritten() never waits for a long text. m_write may
        // therefore run on two threads at once and must bear that; the check under the lock then
        // gives both callers the same text.
        QString written = m_write();
        const QMutexLocker lock(&m_mutex);
        if (!m_value)
            m_value = std::move(written);
        return *m_value;
    }
    std::optional<QString> ifWritten()
    {
        const QMutexLocker lock(&m_mutex);
        return m_value;
    }

private:
    const std::function<QString()> m_write;
    QMutex m_mutex;
    std::optional<QString> m_value; // set once, never changed
};

// The thread's half: stores each save it is handed, in the order it was handed them.
class PromptSaveWriterWorker final : public QObject {
    Q_OBJECT

public:
    // The mutex and the outbox belong to the writer and are held by reference, so the worker must
    // be gone before the writer's members are.
    PromptSaveWriterWorker(PromptRepository repository, QMutex &outboxMutex, QList<PromptSaveOutcome> &outbox)
        : m_repository(std::move(repository)), m_outboxMutex(outboxMutex), m_outbox(outbox)
    {
    }

    void store(quint64 number, PromptSave save, const std::shared_ptr<PromptSaveText> &text)
    {
        // write() moved the text function out of the save into the shared object. Here it is put
        // back as one that returns the finished text, so ::store() finds it in the usual place.
        if (text) {
            // First, and told at once: a screen opening the prompt meanwhile waits for it.
            save.text = [written = text->value()] { return written; };
            Q_EMIT textWritten(number);
        }
        PromptSaveOutcome outcome = ::store(save, m_repository);
        {
            // Held for the append alone, not for the database work above, so deliver() never waits
            // for the disk on this mutex.
            const QMutexLocker lock(&m_outboxMutex);
            m_outbox.append(std::move(outcome));
        }
        // Emitted after the append, so that the slot finds the outcome. If a flush took it first,
        // deliver() meets an empty outbox and returns.
        Q_EMIT stored();
    }

Q_SIGNALS:
    void textWritten(quint64 number);
    void stored();

private:
    PromptRepository m_repository;
    QMutex &m_outboxMutex;
    QList<PromptSaveOutcome> &m_outbox;
};

PromptSaveWriter::PromptSaveWriter(PromptRepository repository, QObject *parent)
    : QObject(parent), m_repository(std::move(repository))
{
    // The event loop ends after this signal: outcomes queued later would never arrive. Nothing
    // that waited for them starts while the application quits.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // Both lists are emptied before the flush, whose deliver() would otherwise answer
            // them.
            m_waiters.clear();
            m_textWaiters.clear();
            flush();
        });
}

PromptSaveWriter::~PromptSaveWriter()
{
    // The thread is made by the first write(), so without one there is nothing to finish or
    // delete.
    if (!m_thread)
        return;
    // Runs after every save handed over; the thread ends after it.
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // Deleted only once the thread has ended, so none of its calls can be running. The worker has
    // no parent that would delete it.
    delete m_worker;
    // Written; whoever took the outcomes is being torn down. Failures still reach the log.
    for (const PromptSaveOutcome &outcome : std::as_const(m_outbox))
        if (outcome.written && !outcome.result)
            AppLog::error(AppLog::storage(), "Prompt editor: storing an edit failed: %1",
                          outcome.result.error().description());
}

void PromptSaveWriter::write(PromptSave save, Delivery delivery)
{
    if (!m_thread) {
        m_thread = new QThread(this);
        m_thread->setObjectName(QStringLiteral("Prompt writer"));
        // Made without a parent, since Qt does not move an object that has one to another thread.
        m_worker = new PromptSaveWriterWorker(m_repository, m_outboxMutex, m_outbox);
        m_worker->moveToThread(m_thread);
        connect(m_worker, &PromptSaveWriterWorker::stored, this, &PromptSaveWriter::deliver,
                Qt::QueuedConnection);
        connect(m_worker, &PromptSaveWriterWorker::textWritten, this, &PromptSaveWriter::textWritten,
                Qt::QueuedConnection);
        m_thread->start();
    }
    std::shared_ptr<PromptSaveText> text;
    // The text function moves into an object shared by the worker and m_lastOfPrompt, so that
    // latestCopy() can reach it while the save waits its turn. std::exchange leaves save.text
    // surely empty, which a plain move does not promise.
    if (save.text)
        text = std::make_shared<PromptSaveText>(std::exchange(save.text, {}));
    const quint64 number = ++m_handed;
    // Recorded before the hand-over, because `save` and `text` are moved into the call below. A
    // newer save of the same prompt replaces the older entry here, while m_deliveries keeps one
    // entry for each save.
    m_lastOfPrompt.insert(save.prompt.id, OnItsWay{number, save.prompt, text});
    m_deliveries.append(Pending{save.prompt.id, std::move(delivery)});
    // Qt runs calls queued to one object in the order they were posted; the order of the saves
    // rests on that.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, number, save = std::move(save), text = std::move(text)]() mutable {
            worker->store(number, std::move(save), text);
        },
        Qt::QueuedConnection);
}

void PromptSaveWriter::flush()
{
    // This also covers the time before the first save, when m_worker is still null. Never call
    // flush() on the worker's own thread: a blocking queued call to the thread one is on
    // deadlocks.
    if (m_deliveries.isEmpty())
        return;
    // Runs after every save handed over so far.
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
    deliver();
}

void PromptSaveWriter::deliver()
{
    // A delivery or a waiter's callback may delete the writer, so `self` is tested after each of
    // them before a member is touched again.
    const QPointer<PromptSaveWriter> self(this);
    while (self) {
        PromptSaveOutcome outcome;
        {
            // Released before the delivery runs, so the worker can go on appending. The lists are
            // tested anew in each round, as a delivery that flushes may have emptied them.
            const QMutexLocker lock(&m_outboxMutex);
            if (m_outbox.isEmpty() || m_deliveries.isEmpty())
                return;
            outcome = m_outbox.takeFirst();
        }
        // Taken off the list before it is called, because the delivery may hand over saves or
        // deliver again and so change m_deliveries.
        const Pending pending = m_deliveries.takeFirst();
        // Outcomes arrive in the order of hand-over, so counting them gives the number write()
        // assigned.
        const quint64 number = ++m_delivered;
        // The entry goes only with the prompt's newest save. With saves 4 and 6 of one prompt on
        // their way, delivering 4 finds 6 and keeps the entry, and delivering 6 removes it.
        if (m_lastOfPrompt.value(pending.promptID).number == number)
            m_lastOfPrompt.remove(pending.promptID);
        // Written out, though its own word may still be on its way (a flush).
        textWritten(number);
        if (!self)
            return;
        // Noted before the delivery, which gets the outcome by non-const reference and may move
        // parts out of it.
        noteOutcome(number, pending.promptID, outcome);
        pending.delivery(outcome);
        // After the delivery: the editors and the prompts model have taken the outcome first.
        if (self)
            answerWaiters();
    }
}

PromptSaveWriter::LatestCopy PromptSaveWriter::latestCopy(const Prompt &stored, QObject *context,
                                                          std::function<void()> written)
{
    Q_ASSERT(context);
    const auto found = m_lastOfPrompt.constFind(stored.id);
    if (found == m_lastOfPrompt.cend())
        return LatestCopy{stored, {}};
    LatestCopy latest{found->prompt, {}};
    if (!found->text)
        return latest;
    if (std::optional<QString> text = found->text->ifWritten()) {
        latest.prompt.promptText = std::move(*text);
        return latest;
    }
    // The closure shares ownership of the text, so it still works after the save was delivered and
    // its entry removed.
    latest.text = [text = found->text] { return text->value(); };
    // The worker may finish the text between the check above and this line. Nothing is missed: its
    // word comes as a queued call to this thread, which cannot run before this method returns.
    m_textWaiters.push_back(TextWaiter{found->number, context, std::move(written)});
    return latest;
}

void PromptSaveWriter::textWritten(quint64 number)
{
    std::vector<TextWaiter> ready;
    for (auto it = m_textWaiters.begin(); it != m_textWaiters.end();) {
        // Texts are written in the order of the saves, so word of save 6 also answers a waiter for
        // save 5. Ready waiters are moved out first, since a callback may call latestCopy() and
        // add to m_textWaiters.
        if (it->save <= number) {
            ready.push_back(std::move(*it));
            it = m_textWaiters.erase(it);
        } else {
            ++it;
        }
    }
    const QPointer<PromptSaveWriter> self(this);
    for (const TextWaiter &waiter : ready) {
        if (!self)
            return;
        if (waiter.context)
            waiter.written();
    }
}

void PromptSaveWriter::whenStored(const QUuid &promptID, QObject *context,
                                  std::function<void(const std::optional<QString> &failure)> landed)
{
    wait(promptID, context, [promptID, landed = std::move(landed)](const FailedSaves &failed) {
        // noteOutcome() removes the entry when a later save of the prompt lands, so one found here
        // is the failure of the last save covered.
        const auto failure = failed.constFind(promptID);
        landed(failure == failed.cend() ? std::nullopt : std::optional<QString>(*failure));
    });
}

void PromptSaveWriter::whenEveryStored(QObject *context,
                                       std::function<void(const FailedSaves &failed)> landed)
{
    wait(std::nullopt, context, std::move(landed));
}

void PromptSaveWriter::wait(std::optional<QUuid> promptID, QObject *context,
                            std::function<void(const FailedSaves &)> landed)
{
    Q_ASSERT(context);
    // A prompt with no save on its way yields number 0, which is never above m_delivered, so it is
    // answered at once, inside this call. With 7 saves handed over and 5 delivered, a wait for
    // every prompt covers up to 7.
    const quint64 upTo = promptID ? m_lastOfPrompt.value(*promptID).number : m_handed;
    if (upTo <= m_delivered) {
        landed({});
        return;
    }
    m_waiters.push_back(Waiter{promptID, upTo, context, {}, std::move(landed)});
}

void PromptSaveWriter::noteOutcome(quint64 number, const QUuid &promptID, const PromptSaveOutcome &outcome)
{
    for (Waiter &waiter : m_waiters) {
        // Saves handed over after the wait began do not count: a wait up to 6 ignores the outcome
        // of save 7.
        if (number > waiter.upTo || (waiter.promptID && *waiter.promptID != promptID))
            continue;
        if (outcome.written && !outcome.result)
            waiter.failed.insert(promptID, outcome.result.error().description());
        else
            waiter.failed.remove(promptID);
    }
}

void PromptSaveWriter::answerWaiters()
{
    std::vector<Waiter> ready;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (it->upTo <= m_delivered) {
            ready.push_back(std::move(*it));
            it = m_waiters.erase(it);
        } else {
            ++it;
        }
    }
    // Each may start a run, ask in a modal dialog, or hand over saves of its own.
    const QPointer<PromptSaveWriter> self(this);
    for (const Waiter &waiter : ready) {
        // `ready` is local, so the loop itself survives the writer's deletion; the waits left in
        // it are dropped unanswered.
        if (!self)
            return;
        if (waiter.context)
            waiter.landed(waiter.failed);
    }
}

#include "PromptSaveWriter.moc"
