/*
 * Passes the prompt text between its editor and the working copy, and moves the guided demo on
 * when writing begins.
 */
#include "Views/PromptEditor/PromptTextEditing.h"

#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/PromptEditor/PromptWorkingCopy.h"

PromptTextEditing::PromptTextEditing(PromptWorkingCopy &copy, GuidedDemoManager *guidedDemo, QObject *parent)
    : QObject(parent), m_copy(copy), m_guidedDemo(guidedDemo)
{
}

QString PromptTextEditing::promptText() const
{
    return m_copy.edited().promptText;
}

void PromptTextEditing::promptTextEdited(EditorText text)
{
    m_copy.editPromptText(std::move(text));
}

void PromptTextEditing::handlePromptTextEditingBegan()
{
    if (!m_guidedDemo)
        return;
    const auto step = m_guidedDemo->currentStep();
    // The demo may have no current step, so that is tested before its id is read.
    if (!step || step->id != QLatin1String("edit-prompt-body"))
        return;
    m_guidedDemo->clearErrorMessage();
    m_guidedDemo->advance();
}
