/*
 * Builds the tiles and example cards of the overview page as plain values. Two small factories
 * turn literals into records with fresh ids, and the two list functions keep the results in
 * function-local statics. The widgets read those lists by reference and take a card's spacing from
 * its step count.
 */
#include "Views/Help/HelpOverviewContent.h"

namespace {

// Every call draws a new id, so a step keeps its identity only because the lists below run this
// once, inside a static initialiser. Without a badge argument the optional stays empty.
HelpOverviewStep step(const char *title, const char *detail, const char *symbol, ThemeColor color,
                      std::optional<QString> badge = std::nullopt)
{
    return HelpOverviewStep{QUuid::createUuid(),
                            QString::fromUtf8(title),
                            QString::fromUtf8(detail),
                            QString::fromUtf8(symbol),
                            color,
                            std::move(badge)};
}

HelpOverviewUseCase useCase(const char *title, const char *detail, ThemeColor color,
                            QList<HelpOverviewStep> steps)
{
    return HelpOverviewUseCase{QUuid::createUuid(), QString::fromUtf8(title), QString::fromUtf8(detail),
                               color, std::move(steps)};
}

} // namespace

HelpWorkflowRowMetrics helpWorkflowRowMetrics(qsizetype stepCount)
{
    // With tiles 54 wide, four steps need 4 * 54 + 3 * 20 + 6 * 6 = 312 across; the wider values
    // would need 216 + 87 + 72 = 375. Counts below four, zero included, take the wider pair.
    if (stepCount >= 4)
        return {6, 20};
    return {12, 29};
}

const QList<HelpOverviewStep> &howItWorksSteps()
{
    // Built on the first call, which C++ makes thread-safe for a local static; the returned
    // reference stays valid afterwards.
    static const QList<HelpOverviewStep> steps{
        step("Prompt", "Define the task.", "pencil", ThemeColor::purple),
        step("Variables & Snippets", "Add dynamic values and reusable text.", "curlybraces",
             ThemeColor::orange),
        step("AI Profile", "Choose your CLI or API, then select your model.", "cpu.fill", ThemeColor::green),
        step("Run", "Run with a click, drag and drop, or automatically.", "bolt.fill", ThemeColor::mint),
    };
    return steps;
}

const QList<HelpOverviewUseCase> &exampleWorkflows()
{
    using C = ThemeColor;
    // The email workflow has four steps and so comes out compact; the other three have three steps
    // each.
    static const QList<HelpOverviewUseCase> workflows{
        useCase("PDF Summary Generator", "Watch for downloaded PDFs and automatically create a summary.",
                C::green,
                {step("PDF", "Downloaded file", "doc.fill", C::green, QStringLiteral("PDF")),
                 step("Prompt", "Summarize the PDF", "pencil", C::purple),
                 step("File", "Save summary", "doc.text.fill", C::green)}),
        useCase("AI Email Reply Drafts",
                "Copy an email and use the Vellumcraft command bar to draft a reply.", C::blue,
                {step("Search", "Find Vellumcraft in your app launcher", "magnifyingglass", C::blue),
                 step("Paste & Run", "Paste email content", "clipboard.fill", C::cyan),
                 step("Prompt", "Draft a reply with AI", "pencil", C::purple),
                 step("Email Draft", "Review and send your reply", "envelope.fill", C::blue)}),
        useCase("One-Click File Processing", "Drag a file into the sidebar to run an AI skill.", C::purple,
                {step("Drag a File", "Drop into the sidebar", "arrow.down.to.line.compact", C::purple),
                 step("Prompt", "Run the right AI skill", "pencil", C::purple),
                 step("AI Skill", "Get the result instantly", "sparkles", C::purple)}),
        useCase("Paste and Run", "Send pasted content directly to a prompt with one click.", C::orange,
                {step("Paste", "Paste copied text", "clipboard.fill", C::orange),
                 step("Prompt", "Run the prompt", "pencil", C::purple),
                 step("File", "Save the result", "doc.text.fill", C::blue)}),
    };
    return workflows;
}
