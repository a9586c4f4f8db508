#pragma once

#include <QObject>
#include <QString>

class GuidedDemoManager;
class PromptWorkingCopy;

// The prompt text as its editor writes it, and the guided demo's step that waits for the user to
// begin writing. No widgets.
class PromptTextEditing : public QObject {
    Q_OBJECT

public:
    // `guidedDemo` may be null; both must outlive this object.
    PromptTextEditing(PromptWorkingCopy &copy, GuidedDemoManager *guidedDemo, QObject *parent = nullptr);

    QString promptText() const;
    // A user edit: the whole text, through the debounced save.
    void setPromptText(const QString &text);
    // The editor's first change after it took the focus: moves the tour on from "edit-prompt-body",
    // and only from there.
    void handlePromptTextEditingBegan();

private:
    PromptWorkingCopy &m_copy;
    GuidedDemoManager *m_guidedDemo = nullptr;
};
