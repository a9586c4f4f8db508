/*
 * Supplies the text of the help pages as plain data, with no widgets involved. forTopic() picks
 * the function for a topic, and that function returns a page made of two introductory texts and a
 * list of sections. The sections come from three small builders, one for each kind of block, which
 * set the block kind together with the fields that kind needs; helpSection() later uses the kind
 * to choose the widget. Pages are built anew on each call, while the automatic variable rows are
 * built once and shared. Sections, rows and bullets are listed in the order in which they appear.
 */
#include "Views/Help/HelpContent.h"

namespace {

using Block = HelpSectionContent::Block;

// Takes the rows by value and moves them in, so a list built in place is not copied again. The
// list from automaticVariableRows() is copied on the way in, but Qt's implicit sharing makes that
// cheap, and the copied rows keep their ids.
HelpSectionContent termTable(const QString &title, QList<HelpReferenceRow> rows)
{
    // Fields left unset keep their defaults. helpSection() reads the rows only when block says
    // termTable, so the two have to be set together; rows under another block kind would not show.
    HelpSectionContent section;
    section.title = title;
    section.block = Block::termTable;
    section.rows = std::move(rows);
    return section;
}

// The strings become bullets as they are: nothing sorts them, merges duplicates or skips an empty
// one, which would still get its dash.
HelpSectionContent bulletList(const QString &title, QStringList bullets)
{
    HelpSectionContent section;
    section.title = title;
    section.block = Block::bulletList;
    section.bullets = std::move(bullets);
    return section;
}

// The two texts end up as separate labels in one card. The example is monospaced and can be
// selected, and may hold "\n" to show several lines, as in chaining(); the note is ordinary
// wrapped text below it.
HelpSectionContent tokenExample(const QString &title, const QString &example, const QString &note)
{
    HelpSectionContent section;
    section.title = title;
    section.block = Block::tokenExample;
    section.example = example;
    section.note = note;
    return section;
}

// Lets the tables be written with plain string literals, which are decoded as UTF-8 here, so a
// character outside ASCII has to reach this point in that encoding. Each call makes a new row with
// a new id, even for words used before.
HelpReferenceRow row(const char *term, const char *detail)
{
    return HelpReferenceRow::make(QString::fromUtf8(term), QString::fromUtf8(detail));
}

} // namespace

// Gives the row its identity. Copying a row keeps the id, while a second call with the same texts
// makes a different one. HelpTermTable relies on this: it leaves out the divider after a row whose
// id equals that of the last row, so the same row put twice in one list would lose a divider.
HelpReferenceRow HelpReferenceRow::make(const QString &term, const QString &detail)
{
    return HelpReferenceRow{QUuid::createUuid(), term, detail};
}

namespace HelpPages {

// Neighbouring literals are joined with nothing between them, so each piece carries its own
// trailing space: "changing, or " and "deleting" give "changing, or deleting". The same holds for
// the split texts further down. The order in which objects like this one are set up across source
// files is not fixed, so do not read it while another file's globals are being initialised.
const QString safetyNoticeBody = QStringLiteral(
    "Automated AI tools can act without your immediate review, including reading, creating, changing, or "
    "deleting files and interacting with external services. Test workflows with non-sensitive data, limit "
    "tool permissions, and review results regularly. You are responsible for configuring and supervising the "
    "AI tools you connect; Vellumcraft is not responsible for their behavior or actions during automations.");

// The section list is empty, so a caller that walks the sections builds nothing from it and must
// not expect a first element. forTopic() also falls back to this page.
HelpPageContent overview()
{
    return {QStringLiteral("Help"),
            QStringLiteral("A practical guide to building prompts, connecting AI tools, automating folders, "
                           "and reviewing results in Vellumcraft."),
            {}};
}

// The outer braces of the third value are the section list and the inner ones the bullets of its
// single section. The "&" in a bullet shows as typed because helpText() makes plain-text labels
// with no mnemonic.
HelpPageContent guidedDemos()
{
    return {QStringLiteral("Guided Demos"),
            QStringLiteral(
                "Interactive walkthroughs that teach Vellumcraft by completing real actions in the app."),
            {bulletList(QStringLiteral("Future Demos"),
                        {QStringLiteral("Creating Triggers"), QStringLiteral("AI Profiles"),
                         QStringLiteral("Prompt Chaining"), QStringLiteral("File-Based Workflows"),
                         QStringLiteral("Run History & Debugging"), QStringLiteral("Variables & Inputs")})}};
}

// The seven rows of the table get six dividers, none after "Pinned". The variables named in the
// "Output path" text, {{VAR:date}} and {{VAR:input-file-basename}}, also have rows in
// automaticVariableRows(), so a renamed variable has to be changed in both places.
HelpPageContent prompts()
{
    return {
        QStringLiteral("Prompts"),
        QStringLiteral("Prompts are saved jobs. Each prompt can be run manually, found from the command bar, "
                       "triggered by folders, or called by another prompt."),
        {termTable(
             QStringLiteral("Prompt Fields"),
             {row("Name", "The label shown in lists, search results, run history, and prompt pickers."),
              row("Instructions",
                  "The main prompt text sent to the selected AI profile. It can include variables, "
                  "snippets, and chain run tokens."),
              row("AI profile",
                  "Choose a fixed profile for repeatable or automated runs, or ask which profile to "
                  "use when running manually."),
              row("Output path",
                  "Optional save location for generated output. It can include variables such as "
                  "{{VAR:date}} or {{VAR:input-file-basename}}."),
              row("Input assets",
                  "Files attached manually or passed by a folder trigger. File-aware providers "
                  "receive these as run input."),
              row("Prompt code",
                  "A unique @code used when another prompt should start this prompt after a successful run."),
              row("Pinned",
                  "Pinned prompts appear in the prompt sidebar's pinned view so frequent actions stay "
                  "close at hand.")}),
         bulletList(
             QStringLiteral("Good Prompt Design"),
             {QStringLiteral("Pin prompts you run often or want available from the prompt sidebar without "
                             "changing projects."),
              QStringLiteral("State the goal, audience, source material, and output format explicitly."),
              QStringLiteral(
                  "Use variables for values that change from run to run instead of editing the prompt "
                  "each time."),
              QStringLiteral("Use snippets for reusable policy, style, format, or checklist language."),
              QStringLiteral(
                  "Give automated prompts fixed AI profiles and avoid custom variables that require "
                  "user input."),
              QStringLiteral("Run manually before adding folder triggers or chained execution.")})}};
}

// The table names four command-line tools and one API type. The list is typed in by hand and not
// read from any registry of profiles, so a type added elsewhere does not appear here by itself.
// The advice about fixed profiles for triggers and chains is also given in prompts(); keep the two
// in step.
HelpPageContent profiles()
{
    return {
        QStringLiteral("AI Profiles And Tools"),
        QStringLiteral(
            "AI profiles tell Vellumcraft how to execute a prompt. They separate provider setup from "
            "prompt content so the same prompt can run through different tools."),
        {termTable(
             QStringLiteral("Supported Profile Types"),
             {row("Claude CLI", "Runs prompts through the claude executable, with optional model, working "
                                "directory, system prompt, and extra flags."),
              row("OpenAI Codex CLI", "Runs prompts through the codex executable for local Codex workflows."),
              row("Gemini CLI", "Runs prompts through the gemini executable."),
              row("OpenCode CLI", "Runs prompts through the opencode executable."),
              row("OpenAI-compatible API",
                  "Calls an API endpoint with model, key, base URL, and response options.")}),
         bulletList(
             QStringLiteral("Profile Rules"),
             {QStringLiteral("Set one profile as the default when most prompts should use the same backend."),
              QStringLiteral(
                  "Use a fixed profile for prompts that run from triggers or chains because those runs "
                  "cannot stop to ask you which profile to use."),
              QStringLiteral("Use the runtime profile picker for manual prompts that should be flexible."),
              QStringLiteral(
                  "Keep provider-specific credentials, executable paths, working directories, and flags "
                  "inside the profile."),
              QStringLiteral("Check profile availability when a CLI tool or API configuration changes.")})}};
}

// Returns a reference to one list that lives until the program ends, so callers may keep it
// without copying. Its row ids stay the same from call to call, unlike those of the rows the page
// functions build each time.
const QList<HelpReferenceRow> &automaticVariableRows()
{
    // Built on the first call, and the language makes that safe when several threads call at once.
    // The 18 rows run from date and time through project and prompt to output and input files.
    // Each term is a single word without spaces, so HelpTermTable measures it whole and widens the
    // column where 170 pixels are too few.
    static const QList<HelpReferenceRow> rows{
        row("{{VAR:date}}", "Current date using the system locale's long date format."),
        row("{{VAR:year}}", "Current four-digit year."),
        row("{{VAR:month}}", "Current month name."),
        row("{{VAR:month-name}}", "Current month name."),
        row("{{VAR:day}}", "Current day of the month."),
        row("{{VAR:day-of-week}}", "Current weekday name."),
        row("{{VAR:time}}", "Current time using the system locale's short time format."),
        row("{{VAR:project-name}}", "Name of the prompt's project."),
        row("{{VAR:prompt-name}}", "Name of the prompt being run."),
        row("{{VAR:output-file-path}}", "Resolved output file path for the run."),
        row("{{VAR:output-file-name}}", "File name portion of the resolved output file path."),
        row("{{VAR:output-file-extension}}", "Extension of the output file name."),
        row("{{VAR:output-file-basename}}", "Output file name without its extension."),
        row("{{VAR:input-file-path}}", "Path of the first input file."),
        row("{{VAR:input-file-name}}", "File name of the first input file."),
        row("{{VAR:input-file-extension}}", "Extension of the first input file."),
        row("{{VAR:input-file-basename}}", "Input file name without its extension."),
        row("{{VAR:input-file-count}}", "Number of input files attached to the run."),
    };
    return rows;
}

// Shows all three kinds of block: a token example, a table and a bullet list. The table's rows are
// the shared ones, so their ids repeat on each call, while the rest is made anew.
HelpPageContent variables()
{
    // Labels show the tokens in these texts as typed, and nothing here replaces them. The note's
    // example turns "Project Name" into "project-name" by lower case and a dash for the space, and
    // that name has its own row in the table below, so the example points at a variable the reader
    // can find.
    return {
        QStringLiteral("Variables"),
        QStringLiteral(
            "Variables fill in values when a prompt runs. Use them in prompt text and output file paths."),
        {tokenExample(
             QStringLiteral("Syntax"), QStringLiteral("{{VAR:variable-name}}"),
             QStringLiteral("Variable names are case-insensitive. Spaces normalize to dashes, so "
                            "{{VAR:Project Name}} and {{VAR:project-name}} refer to the same value.")),
         termTable(QStringLiteral("Automatic Variables"), automaticVariableRows()),
         bulletList(
             QStringLiteral("Custom Variables"),
             {QStringLiteral("Any variable that is not automatic becomes a custom variable."),
              QStringLiteral("Manual runs ask you for custom variable values before execution."),
              QStringLiteral("Triggered and chained prompts should avoid required custom variables because "
                             "they run without interactive pickers."),
              QStringLiteral("Custom variables can appear multiple times; one answer fills every matching "
                             "token.")})}};
}

// The first section has the same title, "Syntax", as the first one in variables(). A section title
// is therefore not unique across pages, and code that looks up a section has to know the page as
// well.
HelpPageContent snippets()
{
    return {
        QStringLiteral("Snippets"),
        QStringLiteral(
            "Snippets are reusable text blocks for shared instructions, formats, examples, policies, "
            "and project context."),
        {tokenExample(
             QStringLiteral("Syntax"), QStringLiteral("{{SNIPPET:identifier}}"),
             QStringLiteral("Snippet identifiers are matched case-insensitively after normalization. "
                            "Snippets can be inserted from the prompt editor toolbar or typed by hand.")),
         bulletList(QStringLiteral("When To Use Snippets"),
                    {QStringLiteral("Shared output formats, such as release notes, bug reports, or meeting "
                                    "summaries."),
                     QStringLiteral("Tone and style instructions that many prompts should follow."),
                     QStringLiteral("Reusable context about a product, team, codebase, or client."),
                     QStringLiteral("Checklists that should stay consistent across prompts.")}),
         bulletList(
             QStringLiteral("Snippet Limits"),
             {QStringLiteral("Snippets can be used in prompt text and output file paths."),
              QStringLiteral("Snippets cannot contain other snippet references."),
              QStringLiteral("Prefer short, named snippets over one huge global context block so prompts "
                             "stay easy to reason about.")})}};
}

// Terms of several words, such as "Generated files", are measured word by word in HelpTermTable.
// They can wrap inside the column and do not widen it to the length of the whole phrase.
HelpPageContent artifacts()
{
    return {
        QStringLiteral("Artifacts"),
        QStringLiteral(
            "Artifacts are files and references captured from a run in addition to the main output "
            "text."),
        {termTable(
             QStringLiteral("What Artifacts Can Include"),
             {row("Generated files", "Provider-created files are saved with the run when the response "
                                     "exposes file content or file metadata."),
              row("Images", "Image artifacts show previews in Run History and can be opened from their "
                            "saved location."),
              row("Citations", "Citation artifacts preserve source links returned by compatible providers."),
              row("Logs", "Log artifacts keep supporting provider output separate from the main answer when "
                          "available.")}),
         bulletList(
             QStringLiteral("Where To Find Them"),
             {QStringLiteral("Open Run History and select a run to see its artifact cards below the output."),
              QStringLiteral(
                  "Use Open to inspect a saved artifact, or Folder to reveal where it was stored."),
              QStringLiteral("Prompt details show the artifact folder used for runs from that prompt."),
              QStringLiteral("Clearing a prompt's artifact folder removes saved run artifact files for that "
                             "prompt.")})}};
}

// The "\n" in the workflow example puts the two commands on separate lines, since a plain-text
// label keeps line breaks. The codes in it are sample names made of lower-case letters and dashes,
// which fits the rule for prompt codes stated in the first bullet of the next section.
HelpPageContent chaining()
{
    return {
        QStringLiteral("Chaining"),
        QStringLiteral(
            "Chaining lets one successful prompt start other prompts using workflow commands in the "
            "prompt definition."),
        {tokenExample(
             QStringLiteral("Workflow Syntax"),
             QStringLiteral("{{PROMPT:chain-code}}\n{{CHAIN:first-prompt|second-prompt|third-prompt}}"),
             QStringLiteral("Commands are removed before the prompt is sent to the model, then run after "
                            "the prompt succeeds.")),
         bulletList(
             QStringLiteral("How Chaining Works"),
             {QStringLiteral("Each prompt has a unique prompt code containing lowercase letters, numbers, "
                             "dashes, or underscores."),
              QStringLiteral("{{PROMPT:...}} runs each referenced prompt with the full parent output as "
                             "input."),
              QStringLiteral("{{CHAIN:...}} runs prompts sequentially, passing each output into the next "
                             "prompt."),
              QStringLiteral("Vellumcraft refuses loops where a prompt appears earlier in the same chain."),
              QStringLiteral("Settings control whether chaining is enabled and the maximum chain depth.")}),
         bulletList(QStringLiteral("Best Uses"),
                    {QStringLiteral("Draft then review."), QStringLiteral("Extract data then summarize it."),
                     QStringLiteral("Classify an input then route it to a specialized follow-up prompt."),
                     QStringLiteral("Generate an artifact then create a short human-readable report.")})}};
}

// Two tables stand on this page with a bullet list between them. Each HelpTermTable works out its
// own column width, so their details line up with each other only while no term needs more than
// the 170 pixel minimum.
HelpPageContent triggers()
{
    // The 500, 2,000 and 10,000 milliseconds under "Timing" are part of the text and are not taken
    // from a constant, so changing a default elsewhere leaves these sentences as they are until
    // they are edited by hand.
    return {
        QStringLiteral("Triggers"),
        QStringLiteral("Triggers run prompts automatically when matching folder events happen."),
        {termTable(
             QStringLiteral("Watched Folder Triggers"),
             {row("Events",
                  "Run on file added, file updated, file deleted, or a combination of those events."),
              row("Prompt set", "A trigger can run one or more prompts when an event matches."),
              row("Input", "Added and updated files are passed as input assets. Deleted files produce text "
                           "describing the deleted path and event."),
              row("Global pause", "The sidebar footer toggles folder watching on or off for all triggers.")}),
         bulletList(
             QStringLiteral("Filters"),
             {QStringLiteral("Folder path with optional recursive watching."),
              QStringLiteral("Path match patterns, file name contains terms, and file name excludes terms."),
              QStringLiteral("Specific extensions and common type groups such as images, documents, PDFs, "
                             "spreadsheets, presentations, media, archives, and code."),
              QStringLiteral("Regular expression, file size, hidden-file handling, and per-trigger run "
                             "limits.")}),
         termTable(
             QStringLiteral("Timing"),
             {row("Debounce", "Waits before firing so rapid matching events can be batched together. The "
                              "default is 500 milliseconds."),
              row("Cooldown",
                  "Prevents the same trigger from repeatedly firing for the same path too quickly. "
                  "The default is 2,000 milliseconds, with a minimum fire lock window of 10,000 "
                  "milliseconds.")})}};
}

// The "Origin" row names the same three ways to start a run as the introduction does: by hand, by
// a trigger and by a chain. A fourth way would have to be added to both texts.
HelpPageContent history()
{
    return {
        QStringLiteral("Run History"),
        QStringLiteral("Run History is the audit trail for manual runs, triggered runs, and chained runs."),
        {termTable(
             QStringLiteral("What Is Stored"),
             {row("Request snapshot", "The prompt, profile, resolved variables, input, output path, and "
                                      "provider settings used for the run."),
              row("Result", "Output text, error messages, status, timing, token usage, estimated cost, and "
                            "generated artifacts."),
              row("Origin", "Whether the run was manual, automated by a trigger, or started by a chain."),
              row("Lineage", "Parent and child run relationships for chained workflows.")}),
         bulletList(
             QStringLiteral("Useful Actions"),
             {QStringLiteral("Search run history to find earlier outputs or failures."),
              QStringLiteral("Open a trigger from a triggered run to adjust automation."),
              QStringLiteral("Review chain lineage when a multi-step workflow does not behave as expected."),
              QStringLiteral("Export run history as CSV from Settings."),
              QStringLiteral("Purge old runs from Settings using the configured retention period.")})}};
}

// Like overview(), this page has no sections, only its two texts; safetyNoticeBody is a separate
// constant and not part of what is returned. The single "&" in the title suits a label. On the
// buttons of the help blocks it would be read as a mnemonic mark and would need to be doubled.
HelpPageContent safetyAndLegal()
{
    return {
        QStringLiteral("Safety & Legal"),
        QStringLiteral("Important guidance for using AI automations responsibly, along with Vellumcraft's "
                       "legal policies."),
        {}};
}

// Builds the page afresh on each call and returns it by value, so the caller owns the result and
// may change it. Row ids differ between two calls for the same topic, except for the automatic
// variables, so do not use them to match rows from separate calls.
HelpPageContent forTopic(HelpTopic topic)
{
    // There is no default label, so a compiler that checks switches over enums can warn when a new
    // topic has no case here.
    switch (topic) {
    case HelpTopic::overview:
        return overview();
    case HelpTopic::guidedDemos:
        return guidedDemos();
    case HelpTopic::prompts:
        return prompts();
    case HelpTopic::profiles:
        return profiles();
    case HelpTopic::variables:
        return variables();
    case HelpTopic::snippets:
        return snippets();
    case HelpTopic::artifacts:
        return artifacts();
    case HelpTopic::chaining:
        return chaining();
    case HelpTopic::triggers:
        return triggers();
    case HelpTopic::history:
        return history();
    case HelpTopic::safetyAndLegal:
        return safetyAndLegal();
    }
    // Reached when the value matches none of the cases, for example a number cast to HelpTopic.
    // The function must return something on that path too, and the overview page serves as the
    // fallback.
    return overview();
}

} // namespace HelpPages
