/*
 * Builds one encrypted library per test program and hands each SeededLibrary a file copy of it.
 * The first instance triggers the static template, which derives a key, opens a new database,
 * stores the fixed projects, prompts, snippets and runs, and closes it again. Each constructor
 * then copies the files where no library exists yet, opens the result under the template's key and
 * takes over the template's values. Ids are generated once, in the template, so they match the
 * rows in each copy.
 */
#include "SeededLibrary.h"

#include "Storage/DatabaseFileFamily.h"
#include "Storage/LibraryKey.h"
#include "Storage/Sql/DatabaseConnection.h"
#include "Utilities/SecureRandom.h"
#include "Utilities/UuidText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Times count in minutes from a fixed start, not from the current clock, so they are the same in
// each test run: at(14) is 09:14 UTC on that day.
QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 4, 14), QTime(9, 0), Qt::UTC).addSecs(minute * 60);
}

// qFatal() ends the program, and [[noreturn]] tells the compiler so. Callers can therefore use a
// result right after the check without an else branch.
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

// Copies the owner's id, so the project must already have its final id when this is called.
Prompt prompt(const Project &owner, const QString &name, const QString &code, int minute)
{
    Prompt value;
    value.id = UuidText::generate();
    value.projectID = owner.id;
    value.name = name;
    value.chainCode = code;
    value.isCodeLocked = true;
    // Gives, for example, "Work on {{VAR:topic}} for Launch post.", so each seeded prompt has one
    // variable to fill in.
    value.promptText = QStringLiteral("Work on {{VAR:topic}} for ") + name + QLatin1Char('.');
    value.createdAt = at(minute);
    value.updatedAt = at(minute);
    return value;
}

// Takes snapshots of the prompt's name and text as they are now. What else is set depends on the
// status: output only for a succeeded run, an error message only for a failed one.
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
    // A running run has no end yet. The others finish one minute after they start, and the
    // duration of 60000 ms has to agree with that minute.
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

// Stores the seeded projects, prompts, snippets and runs through the repositories of `database`.
SeededContents seed(const AppDatabase &database)
{
    const std::shared_ptr<DatabasePool> &pool = database.pool();
    const ProjectRepository projects(pool);
    const PromptRepository prompts(pool);
    SeededContents c;
    // Opening the database has already made the default project, so it is read back here instead
    // of being created.
    auto stored = projects.fetchDefaultProject();
    if (!stored)
        fail("default project", stored.error().description());
    c.defaultProject = *stored;

    c.research = project(QStringLiteral("Research"), QStringLiteral("\U0001F52C"), PromptColorToken::teal, 1);
    c.marketing =
        project(QStringLiteral("Marketing"), QStringLiteral("\U0001F4E3"), PromptColorToken::orange, 2);
    c.writing = project(QStringLiteral("Writing"), QStringLiteral("\u270D\uFE0F"), PromptColorToken::pink, 3);
    // The projects are stored before the prompts, which refer to them by id. The values saved are
    // the ones kept in `c`, so tests can compare against them.
    for (const Project &value : {c.research, c.marketing, c.writing}) {
        if (auto saved = projects.saveProject(value); !saved)
            fail("project", saved.error().description());
    }

    // The minutes go on from the projects' 1 to 3, so no two of the seeded projects, prompts and
    // snippets share a creation time.
    c.researchPrompts = {
        prompt(c.research, QStringLiteral("Summarize paper"), QStringLiteral("summarize-paper"), 4),
        prompt(c.research, QStringLiteral("Find sources"), QStringLiteral("find-sources"), 5),
        prompt(c.research, QStringLiteral("Compare findings"), QStringLiteral("compare-findings"), 6)};
    c.marketingPrompt = prompt(c.marketing, QStringLiteral("Launch post"), QStringLiteral("launch-post"), 7);
    for (const Prompt &value : c.researchPrompts + QList<Prompt>{c.marketingPrompt}) {
        if (auto saved = prompts.createPrompt(value); !saved)
            fail("prompt", saved.error().description());
    }

    c.signature = Snippet::withIdentifier(UuidText::generate(), QStringLiteral("signature"), QString(),
                                          QStringLiteral("Best regards,\nThe team"), at(8), at(8), false);
    c.signature.title = QStringLiteral("Signature");
    c.signature.isCodeLocked = true;
    c.toneGuide = Snippet::withIdentifier(UuidText::generate(), QStringLiteral("tone-guide"), QString(),
                                          QStringLiteral("Friendly, short sentences."), at(9), at(9), false);
    c.toneGuide.title = QStringLiteral("Tone guide");
    c.toneGuide.isCodeLocked = true;
    for (const Snippet &value : {c.signature, c.toneGuide}) {
        if (auto saved = SnippetRepository(pool).saveSnippet(value); !saved)
            fail("snippet", saved.error().description());
    }

    // The runs start two minutes apart and last one, so they do not overlap: 09:10 to 09:11, 09:12
    // to 09:13, and the running one from 09:14.
    c.runs = {run(c.researchPrompts.at(0), RunStatus::succeeded, 10),
              run(c.researchPrompts.at(1), RunStatus::failed, 12),
              run(c.marketingPrompt, RunStatus::running, 14)};
    for (const Run &value : c.runs) {
        if (auto saved = RunRepository(pool).saveRun(value); !saved)
            fail("run", saved.error().description());
    }
    return c;
}

// The template and its copies use the same name, so companion files copied under their own names
// still belong to the database beside them.
const QString fileName = QStringLiteral("qjw.sqlite");

// The library seeded once for this program, closed, with the key its copies open under: SQLCipher's
// raw form of a random passphrase derived under a random salt, so the file is what that passphrase
// makes.
struct SeededTemplate {
    // Lives as long as the template, because later instances still copy from this folder.
    QTemporaryDir folder;
    QString key;
    SeededContents contents;

    SeededTemplate()
    {
        if (!folder.isValid())
            fail("folder", folder.errorString());
        // Passphrase and salt are drawn anew in each program, so the key fits only libraries
        // seeded by the same process. The passphrase itself is not kept, only the raw key derived
        // from it.
        const SecureRandom::Result salt = SecureRandom::bytes(LibraryKey::saltSize);
        if (salt.errorCode != 0)
            fail("salt", QString::number(salt.errorCode));
        const auto raw = LibraryKey::rawKey(UuidText::format(UuidText::generate()), salt.bytes);
        if (!raw)
            fail("key", QStringLiteral("the derivation failed"));
        key = *raw;
        AppDatabase::Environment environment;
        environment.temporaryFolder = folder.path();
        // `opened` is local to the constructor, so the database is closed before seededTemplate()
        // returns and the first copy is made.
        auto opened = AppDatabase::openWithPassphrase(folder.filePath(fileName), key, environment);
        if (!opened)
            fail("open", opened.error().description());
        contents = seed(**opened);
        // Closing copies the log into the file: the file alone is the library.
    }
};

// The static is built on the first call, and C++ makes other threads wait until it is complete.
const SeededTemplate &seededTemplate()
{
    static const SeededTemplate made;
    return made;
}

} // namespace

// An empty folder name selects the instance's own temporary folder.
SeededLibrary::SeededLibrary() : SeededLibrary(QString()) {}

SeededLibrary::SeededLibrary(const QString &folder)
{
    const SeededTemplate &seeded = seededTemplate();
    if (!m_folder.isValid())
        fail("folder", m_folder.errorString());
    const QDir place(folder.isEmpty() ? m_folder.path() : folder);
    // A library already in the folder is left as it is, which keeps the changes made by an earlier
    // instance or a child process. Otherwise the members of the file family that exist are copied.
    // QFile::copy() never overwrites, so a leftover companion file of the same name ends the
    // program.
    if (!QFile::exists(place.filePath(fileName))) {
        for (const QString &member : DatabaseFileFamily::memberPaths(seeded.folder.filePath(fileName))) {
            if (QFile::exists(member) && !QFile::copy(member, place.filePath(QFileInfo(member).fileName())))
                fail("copy", member);
        }
    }
    // Temporary files go to the instance's own folder even when the library itself lies in the
    // caller's.
    AppDatabase::Environment environment;
    environment.temporaryFolder = m_folder.path();
    auto opened = AppDatabase::openWithPassphrase(place.filePath(fileName), seeded.key, environment);
    if (!opened)
        fail("open", opened.error().description());
    m_database = std::move(*opened);
    // Assigns only the base part. These are the values as first seeded, so a reopened library may
    // hold rows that have changed since.
    static_cast<SeededContents &>(*this) = seeded.contents;
}

// Members are destroyed in reverse order of declaration, so the database goes before the temporary
// folder that may hold its file.
SeededLibrary::~SeededLibrary() = default;

QString SeededLibrary::path() const
{
    return m_database->path();
}

// Unlike fail(), a failing statement only logs a warning with the SQL and returns false, so the
// test can decide what to do.
bool SeededLibrary::exec(const QString &sql) const
{
    auto done = pool()->write([&](DatabaseConnection &db) { return db.execute(sql); });
    if (!done)
        qWarning("SeededLibrary: %s failed: %s", qPrintable(sql), qPrintable(done.error().description()));
    return bool(done);
}
