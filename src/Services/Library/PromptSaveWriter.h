#pragma once

#include "Models/Prompt.h"
#include "Storage/PromptRepository.h"
#include "Storage/RepositoryFailure.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QThread;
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
    // Writes the text out, on the writer's thread.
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
// The only wait is flush(): at quit, when the event loop will not run again, it waits for every save
// handed over and delivers the outcomes at once. The thread starts with the first save and is
// flushed when the application is about to quit, while the library is still open. A writer torn
// down finishes its saves first and delivers nothing more.
class PromptSaveWriter final : public QObject {
    Q_OBJECT

public:
    using Delivery = std::function<void(PromptSaveOutcome &)>;

    explicit PromptSaveWriter(PromptRepository repository, QObject *parent = nullptr);
    ~PromptSaveWriter() override;

    void write(PromptSave save, Delivery delivery);
    // Saves handed over whose outcome is not delivered yet.
    bool isBusy() const { return !m_deliveries.isEmpty(); }
    // Waits until every save handed over is written, then delivers every outcome, in order.
    void flush();

private:
    // Takes the outcomes written so far, in order; a delivery may flush or deliver again meanwhile.
    void deliver();

    PromptRepository m_repository;
    QThread *m_thread = nullptr;
    PromptSaveWriterWorker *m_worker = nullptr;
    QList<Delivery> m_deliveries;
    // Filled by the thread, taken here.
    QMutex m_outboxMutex;
    QList<PromptSaveOutcome> m_outbox;
};
