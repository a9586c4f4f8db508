#include "SeededLibrary.h"

#include "Storage/Sql/DatabaseConnection.h"
#include "Utilities/UuidText.h"

#include <QDateTime>

namespace {

QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 4, 14), QTime(9, 0), Qt::UTC).addSecs(minute * 60);
}

[[noreturn]] void fail(const char *what, const QString &why)
{
    qFatal("SeededLibrary: %s: %s", what, qPrintable(why));
}

Project project(const QString &name, const QString &emoji, PromptColorToken color, int minute)
{
    Project value;
    value.id = UuidText::generate();
    value.name = name;
    value.description = name + QStringLiteral(" work");
    value.iconEmoji = emoji;
    value.colorToken = color;
    value.createdAt = at(minute);
    value.updatedAt = at(minute);
    return value;
}

Prompt prompt(const Project &owner, const QString &name, const QString &code, int minute)
{
    Prompt value;
    value.id = UuidText::generate();
    value.projectID = owner.id;
    value.name = name;
    value.chainCode = code;
    value.isCodeLocked = true;
    value.promptText = QStringLiteral("Work on {{VAR:topic}} for ") + name + QLatin1Char('.');
    value.createdAt = at(minute);
    value.updatedAt = at(minute);
    return value;
}

Run run(const Prompt &source, RunStatus status, int minute)
{
    Run value;
    value.id = UuidText::generate();
    value.promptID = source.id;
    value.promptSnapshot = source.promptText;
    value.promptNameSnapshot = source.name;
    value.model = QStringLiteral("claude-sonnet-4-5");
    value.inputSummary = QStringLiteral("notes.md");
    value.status = status;
    value.startedAt = at(minute);
    if (status != RunStatus::running) {
        value.completedAt = at(minute + 1);
        value.durationMs = 60000;
    }
    if (status == RunStatus::succeeded)
        value.output = QStringLiteral("Three findings.");
    if (status == RunStatus::failed)
        value.errorMessage = QStringLiteral("The tool exited with status 1.");
    return value;
}

} // namespace

SeededLibrary::SeededLibrary()
{
    if (!m_folder.isValid())
        fail("folder", m_folder.errorString());
    AppDatabase::Environment environment;
    environment.temporaryFolder = m_folder.path();
    const QString passphrase = UuidText::format(UuidText::generate());
    auto opened = AppDatabase::openWithPassphrase(m_folder.filePath(QStringLiteral("qjw.sqlite")), passphrase,
                                                  environment);
    if (!opened)
        fail("open", opened.error().description());
    m_database = std::move(*opened);

    auto stored = projectRepository().fetchDefaultProject();
    if (!stored)
        fail("default project", stored.error().description());
    defaultProject = *stored;

    research = project(QStringLiteral("Research"), QStringLiteral("\U0001F52C"), PromptColorToken::teal, 1);
    marketing =
        project(QStringLiteral("Marketing"), QStringLiteral("\U0001F4E3"), PromptColorToken::orange, 2);
    writing = project(QStringLiteral("Writing"), QStringLiteral("\u270D\uFE0F"), PromptColorToken::pink, 3);
    for (const Project &value : {research, marketing, writing}) {
        if (auto saved = projectRepository().saveProject(value); !saved)
            fail("project", saved.error().description());
    }

    researchPrompts = {
        prompt(research, QStringLiteral("Summarize paper"), QStringLiteral("summarize-paper"), 4),
        prompt(research, QStringLiteral("Find sources"), QStringLiteral("find-sources"), 5),
        prompt(research, QStringLiteral("Compare findings"), QStringLiteral("compare-findings"), 6)};
    marketingPrompt = prompt(marketing, QStringLiteral("Launch post"), QStringLiteral("launch-post"), 7);
    for (const Prompt &value : researchPrompts + QList<Prompt>{marketingPrompt}) {
        if (auto saved = promptRepository().createPrompt(value); !saved)
            fail("prompt", saved.error().description());
    }

    signature = Snippet::withIdentifier(UuidText::generate(), QStringLiteral("signature"), QString(),
                                        QStringLiteral("Best regards,\nThe team"), at(8), at(8), false);
    signature.title = QStringLiteral("Signature");
    signature.isCodeLocked = true;
    toneGuide = Snippet::withIdentifier(UuidText::generate(), QStringLiteral("tone-guide"), QString(),
                                        QStringLiteral("Friendly, short sentences."), at(9), at(9), false);
    toneGuide.title = QStringLiteral("Tone guide");
    toneGuide.isCodeLocked = true;
    for (const Snippet &value : {signature, toneGuide}) {
        if (auto saved = snippetRepository().saveSnippet(value); !saved)
            fail("snippet", saved.error().description());
    }

    runs = {run(researchPrompts.at(0), RunStatus::succeeded, 10),
            run(researchPrompts.at(1), RunStatus::failed, 12), run(marketingPrompt, RunStatus::running, 14)};
    for (const Run &value : runs) {
        if (auto saved = runRepository().saveRun(value); !saved)
            fail("run", saved.error().description());
    }
}

SeededLibrary::~SeededLibrary() = default;

QString SeededLibrary::path() const
{
    return m_database->path();
}

bool SeededLibrary::exec(const QString &sql) const
{
    auto done = pool()->write([&](DatabaseConnection &db) { return db.execute(sql); });
    if (!done)
        qWarning("SeededLibrary: %s failed: %s", qPrintable(sql), qPrintable(done.error().description()));
    return bool(done);
}
