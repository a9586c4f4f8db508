#pragma once

#include "Models/AIProfile.h"
#include "Models/Prompt.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>

// A text its editor keeps, handed to the working copy without being written out: `read` writes it
// now, on the GUI thread; `snapshot`, when given, takes the editor's state now (cheaply, on the GUI
// thread) and returns what writes that state out later, on any thread, so that a save can leave the
// writing to a worker while the user goes on typing.
struct EditorText {
    std::function<QString()> read;
    std::function<std::function<QString()>()> snapshot;
};

// The prompt editor's working copy as its sections see it. The editor controller implements it;
// each card (profile, text, run behaviour, attachments, triggers, run controls) edits the prompt
// only through it, so the autosave rules live in one place.
class PromptWorkingCopy : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The working copy every control shows and edits.
    virtual const Prompt &edited() const = 0;
    // The working copy's id, read without taking the text its editor still holds.
    virtual QUuid editedID() const { return edited().id; }
    // The working copy for reading any field but its text: the text its editor still holds is not
    // taken (written out on the GUI thread), so `promptText` may be older than the editor's.
    virtual const Prompt &editedFields() const { return edited(); }

    // Every AI profile by name, as read when the prompt was loaded (empty when the read failed).
    virtual const QList<AIProfile> &profiles() const = 0;

    // Applies a user edit to the working copy. A real change of value restarts the 0.4 s
    // debounced save; an edit that changes nothing schedules nothing. `change` sees the fields as
    // editedFields() does; setting the text replaces the one its editor holds.
    virtual void edit(const std::function<void(Prompt &)> &change) = 0;
    // Applies a user edit and starts storing the working copy at once (pin, artifact folder), off
    // the GUI thread as an autosave is.
    virtual void editAndSave(const std::function<void(Prompt &)> &change) = 0;
    // The prompt text changed in its editor, which keeps it: the copy takes it only when it needs
    // the value (edited(), a save, leaving the prompt), so that a keystroke into a long text
    // converts and copies nothing; a save takes the snapshot and writes it out off the GUI thread.
    // Restarts the debounced save as edit() does; reports no editedChanged, the editor showing the
    // text already.
    virtual void editPromptText(EditorText text) = 0;
    // The copy's text is what its editor holds, not taken yet: the editor shows it already.
    virtual bool holdsEditorText() const { return false; }
    // The copy's text is not at hand yet (the prompt's last save, still on its way, is writing it
    // out): its editor shows that it is loading, holds no text and takes no typing until
    // editedChanged tells that it is. Whatever the editor holds meanwhile belongs to no prompt.
    virtual bool isLoadingText() const { return false; }

Q_SIGNALS:
    // The working copy changed, by an edit, a save's normalisation or an outside change merged in.
    void editedChanged();
    // A prompt was loaded into the working copy and the profiles were read again: each section
    // reloads what it lists for the prompt (attachments, then triggers, then recent runs, in the
    // order they connected).
    void promptLoaded();
};
