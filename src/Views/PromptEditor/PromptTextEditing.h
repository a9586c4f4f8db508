#pragma once

#include <QObject>
#include <QString>

#include <functional>

class GuidedDemoManager;
class PromptWorkingCopy;
struct EditorText;

// The prompt text as its editor writes it, and the guided demo's step that waits for the user to
// begin writing. No widgets.
class PromptTextEditing : public QObject {
    Q_OBJECT

public:
    // `guidedDemo` may be null; both must outlive this object.
    PromptTextEditing(PromptWorkingCopy &copy, GuidedDemoManager *guidedDemo, QObject *parent = nullptr);

    QString promptText() const;
    // A user edit: the editor gives the whole text when the copy asks for it (see
    // PromptWorkingCopy::editPromptText).
    void promptTextEdited(EditorText text);
    // The editor's first change after it took the focus: moves the tour on from "edit-prompt-body",
    // and only from there.
    void handlePromptTextEditingBegan();

private:
    PromptWorkingCopy &m_copy;
    GuidedDemoManager *m_guidedDemo = nullptr;
};
