#pragma once

#include "Storage/PromptRepository.h"
#include "Views/PromptEditor/PromptWorkingCopy.h"
#include "support/ManualClock.h"

#include <optional>
#include <utility>

// A working copy over a real library, kept as the editor keeps its own: an edit that changes the
// copy restarts a 0.4 s debounce, after which the copy is written when it differs from what was
// stored last; editAndSave writes at once; a text its editor keeps is taken when the copy is read.
// The debounce runs on `clock`, which the test moves. Counts the calls and the writes for the test.
class FakePromptWorkingCopy final : public PromptWorkingCopy {
public:
    static constexpr qint64 debounceMilliseconds = 400;

    explicit FakePromptWorkingCopy(PromptRepository repository) : m_repository(std::move(repository)) {}

    ManualClock clock;

    // Loads a prompt (and the profile list) as the editor does on selection.
    void load(const Prompt &prompt, const QList<AIProfile> &profiles = {})
    {
        m_saveDue.reset();
        m_editorText = nullptr;
        m_edited = prompt;
        m_persisted = prompt;
        m_profiles = profiles;
        Q_EMIT promptLoaded();
        Q_EMIT editedChanged();
    }

    const Prompt &edited() const override
    {
        if (const auto read = std::exchange(m_editorText, nullptr))
            m_edited.promptText = read();
        return m_edited;
    }
    const QList<AIProfile> &profiles() const override { return m_profiles; }

    void edit(const std::function<void(Prompt &)> &change) override
    {
        ++m_editCalls;
        const Prompt before = edited();
        change(m_edited);
        if (m_edited == before)
            return;
        restartDebounce();
        Q_EMIT editedChanged();
    }

    void editAndSave(const std::function<void(Prompt &)> &change) override
    {
        ++m_immediateSaves;
        (void)edited();
        change(m_edited);
        m_saveDue.reset();
        save();
        Q_EMIT editedChanged();
    }

    void editPromptText(EditorText text) override
    {
        ++m_editCalls;
        m_editorText = std::move(text.read);
        restartDebounce();
    }

    int editCalls() const { return m_editCalls; }
    int immediateSaves() const { return m_immediateSaves; }
    // Rows written to the library so far.
    int writes() const { return m_writes; }
    bool isSavePending() const { return m_saveDue.has_value(); }
    const PromptRepository &repository() const { return m_repository; }

private:
    void restartDebounce()
    {
        const qint64 due = clock.monotonicMilliseconds() + debounceMilliseconds;
        m_saveDue = due;
        clock.callAt(due, this, [this, due] {
            if (m_saveDue != due)
                return;
            m_saveDue.reset();
            save();
        });
    }

    void save()
    {
        if (edited() == m_persisted)
            return;
        if (m_repository.updatePrompt(m_edited)) {
            m_persisted = m_edited;
            ++m_writes;
        }
    }

    PromptRepository m_repository;
    mutable Prompt m_edited;
    mutable std::function<QString()> m_editorText;
    Prompt m_persisted;
    QList<AIProfile> m_profiles;
    std::optional<qint64> m_saveDue;
    int m_editCalls = 0;
    int m_immediateSaves = 0;
    int m_writes = 0;
};
