#include "Models/PromptChainCode.h"
#include "Models/PromptReferenceRewriter.h"
#include "Services/Packages/ExtractedPackage.h"
#include "Services/Packages/ImportFolder.h"
#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Storage/AIProfileRecord.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptAttachmentRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/SnippetRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"
#include "Storage/UniqueCode.h"
#include "Utilities/AppLog.h"
#include "Utilities/AttachmentsFolder.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QDir>
#include <QHash>
#include <QMap>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace {

template <class Record> Expected<void, PackageFailure> insert(DatabaseConnection &db, const Record &record)
{
    if (auto inserted = RecordOperations::insert(db, record); !inserted)
        return unexpected(PackageFailure(std::move(inserted.error())));
    return {};
}

Expected<QSet<QString>, PackageFailure> textSet(DatabaseConnection &db, const QString &sql)
{
    auto texts = db.fetchTexts(sql);
    if (!texts)
        return unexpected(PackageFailure(std::move(texts.error())));
    return QSet<QString>(texts->begin(), texts->end());
}

// "Attachment a.txt of the prompt "P" in the project "Q"": named with its prompt and project, since
// one refusal stops a whole backup and the user must find it.
QString attachmentText(const ProjectPackageDocument &document, const ProjectPackageAttachment &entry)
{
    const auto prompt = std::find_if(document.prompts.cbegin(), document.prompts.cend(),
                                     [&](const Prompt &packaged) { return packaged.id == entry.promptID; });
    if (prompt == document.prompts.cend())
        return QStringLiteral("Attachment ") + PackageLayout::shownName(entry.displayName);
    return QStringLiteral("Attachment %1 of the prompt \"%2\" in the project \"%3\"")
        .arg(PackageLayout::shownName(entry.displayName), PackageLayout::shownName(prompt->name),
             PackageLayout::shownName(document.project.name));
}

PackageFailure attachmentFailure(const ProjectPackageDocument &document,
                                 const ProjectPackageAttachment &entry, const QString &what)
{
    return PackageError::invalidPackage(attachmentText(document, entry) + what);
}

// A library project a packaged project of the same name is merged into, with what its prompts
// hold: a packaged prompt it holds already is not added again.
struct HeldPrompt {
    QUuid id;
    QString codeKey;
    QString text;
};
struct MergeTarget {
    Project project;
    QList<HeldPrompt> prompts;
};

// The code an import starts from for a packaged prompt: its own, else the slug of its name; "prompt"
// when that is no valid code.
QString importBaseCode(const Prompt &packaged)
{
    const QString oldKey = PromptChainCode::normalized(packaged.chainCode);
    QSet<QString> none;
    return ProjectPackageService::uniqueImportedChainCode(
        oldKey.isEmpty() ? PromptChainCode::slug(packaged.name) : oldKey, none);
}

// Whether `key` is `base` or one of the numbered codes an import gives `base` when it is taken: a
// prompt imported once under "summary-2" is the same prompt the next time.
bool isCodeOf(const QString &key, const QString &base)
{
    if (key == base)
        return true;
    const qsizetype dash = key.lastIndexOf(u'-');
    if (dash <= 0)
        return false;
    bool isNumber = false;
    const qint64 n = key.mid(dash + 1).toLongLong(&isNumber);
    return isNumber && n >= 2 && numberedCode(base, n) == key;
}

// The library prompt of `target` that holds `packaged` already: the same text under its code.
std::optional<QUuid> heldPrompt(const MergeTarget &target, const Prompt &packaged)
{
    const QString base = importBaseCode(packaged);
    std::optional<QUuid> numbered;
    for (const HeldPrompt &held : target.prompts) {
        if (held.text != packaged.promptText)
            continue;
        if (held.codeKey == base)
            return held.id;
        if (!numbered && isCodeOf(held.codeKey, base))
            numbered = held.id;
    }
    return numbered;
}

// The library projects named by `names`, one per name (the default project first, then the oldest),
// with their prompts.
Expected<QHash<QString, MergeTarget>, PackageFailure> readMergeTargets(DatabaseConnection &db,
                                                                       const QSet<QString> &names)
{
    QHash<QString, MergeTarget> targets;
    if (names.isEmpty())
        return targets;
    auto projects = RecordOperations::fetchAll<ProjectRecord>(
        db,
        QStringLiteral("SELECT ") + ProjectRecord::columnNames().join(QStringLiteral(", ")) +
            QStringLiteral(" FROM projects ORDER BY isDefault DESC, createdAt, rowid"),
        {});
    if (!projects)
        return unexpected(PackageFailure(std::move(projects.error())));
    for (const ProjectRecord &record : std::as_const(*projects)) {
        if (!names.contains(record.name) || targets.contains(record.name))
            continue;
        auto project = record.makeProject();
        if (!project)
            continue; // a row the library cannot read is no place to merge into
        MergeTarget target{.project = std::move(*project), .prompts = {}};
        auto rows = db.fetchRows(
            QStringLiteral("SELECT id, chainCodeKey, promptText FROM prompts WHERE projectID = ?"),
            {SqlValue(record.id)});
        if (!rows)
            return unexpected(PackageFailure(std::move(rows.error())));
        for (const Row &row : std::as_const(*rows)) {
            RowReader reader(row);
            const std::optional<QUuid> id = UuidText::parse(reader.text(QStringLiteral("id")));
            HeldPrompt held{.id = id.value_or(QUuid()),
                            .codeKey = reader.text(QStringLiteral("chainCodeKey")),
                            .text = reader.text(QStringLiteral("promptText"))};
            if (id && !reader.hasError())
                target.prompts.append(std::move(held));
        }
        targets.insert(record.name, std::move(target));
    }
    return targets;
}

// What the library holds when the write begins.
struct LibraryKeys {
    QSet<QString> projectNames;
    QSet<QString> profileNames;
    QSet<QString> snippetKeys;
    QSet<QString> promptCodes;
    bool hasDefaultProfile = false;
    // With duplicates merged: the project each packaged name goes into, grown as documents are added.
    QHash<QString, MergeTarget> mergeTargets;
};

Expected<LibraryKeys, PackageFailure> readKeys(DatabaseConnection &db, const QSet<QString> &mergedNames)
{
    LibraryKeys keys;
    const std::pair<QSet<QString> *, QString> reads[] = {
        {&keys.projectNames, QStringLiteral("SELECT name FROM projects")},
        {&keys.profileNames, QStringLiteral("SELECT name FROM ai_profiles")},
        {&keys.snippetKeys, QStringLiteral("SELECT identifierKey FROM snippets")},
        {&keys.promptCodes, QStringLiteral("SELECT chainCodeKey FROM prompts")},
    };
    for (const auto &[set, sql] : reads) {
        auto texts = textSet(db, sql);
        if (!texts)
            return unexpected(texts.error());
        *set = std::move(*texts);
    }
    auto defaults = db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM ai_profiles WHERE isDefault = 1"));
    if (!defaults)
        return unexpected(PackageFailure(std::move(defaults.error())));
    keys.hasDefaultProfile = defaults->value_or(0) > 0;
    auto targets = readMergeTargets(db, mergedNames);
    if (!targets)
        return unexpected(targets.error());
    keys.mergeTargets = std::move(*targets);
    return keys;
}

// The identity a library keeps in its metadata (made with `make` when it has none yet): a staging
// folder records it, so that a later start settles the folder only against the library its import
// wrote to, whichever library that start opens.
constexpr const char *libraryIdentityKey = "libraryIdentity";

Expected<std::optional<QString>, PackageFailure> libraryIdentity(const DatabasePool &database, bool make)
{
    const QString key = QString::fromLatin1(libraryIdentityKey);
    const auto read = [&](DatabaseConnection &db) {
        return db.fetchText(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"), {SqlValue(key)});
    };
    Expected<std::optional<QString>, DatabaseError> identity =
        make ? database.write([&](DatabaseConnection &db) -> Expected<std::optional<QString>, DatabaseError> {
            if (auto made = db.execute(
                    QStringLiteral("INSERT OR IGNORE INTO app_metadata (key, value) VALUES (?, ?)"),
                    {SqlValue(key), SqlValue(UuidText::format(UuidText::generate()))});
                !made)
                return unexpected(std::move(made.error()));
            return read(db);
        })
             : database.read(read);
    if (!identity)
        return unexpected(PackageFailure(std::move(identity.error())));
    return std::move(*identity);
}

// One document's attachment files, copied and verified before the write, with the identities of
// its new prompts chosen for them: the write then only adds rows and holds the library's writer for
// moments, not for the length of a copy. The files wait in the import's staging folder, in the
// folders they will have in the store (<prompt>/<attachment>/<name>), and are moved into the store
// only once the write has committed: until then the store holds nothing of the import.
struct PreparedDocument {
    QList<QUuid> promptIDs; // the new identity of each packaged prompt, in order
    QHash<QUuid, QUuid> promptIDByPackaged;
    QList<PromptAttachment> attachments; // ready to be recorded, at their place in the store
    QStringList attachmentNotes;         // for each attachment: what the import changed of it, or ""
    QStringList promptFolders;           // in the staging folder, to be moved into the store
    // Packaged prompts whose files were not copied: the library's project of the same name held
    // them when the import began.
    QSet<QUuid> notCopied;
};

// Copies the files of `loaded` under `staging`, but those of the prompts in `held`; each
// attachment is recorded under `store`. `copied` counts the files copied so far, for the progress
// told.
Expected<PreparedDocument, PackageFailure>
prepareDocument(const ProjectPackageLoadedDocument &loaded, const QSet<QUuid> &held, const QString &store,
                const QString &staging, const QDateTime &now, FileOperations &files,
                const PackageImportOptions &options, qint64 &copiedFiles, qint64 totalFiles)
{
    const CancellationToken &cancellation = options.cancellation;
    PreparedDocument prepared;
    prepared.notCopied = held;
    for (const Prompt &packaged : loaded.document.prompts) {
        const QUuid id = UuidText::generate();
        prepared.promptIDs.append(id);
        prepared.promptIDByPackaged.insert(packaged.id, id);
    }
    for (const ProjectPackageAttachment &entry : loaded.document.attachments) {
        if (cancellation.isCancelled())
            return unexpected(CancellationError());
        const auto promptID = prepared.promptIDByPackaged.constFind(entry.promptID);
        if (promptID == prepared.promptIDByPackaged.cend())
            return unexpected(attachmentFailure(
                loaded.document, entry, QStringLiteral(" references a prompt that is not in this package.")));
        if (held.contains(entry.promptID)) {
            if (options.progress)
                options.progress({PackageProgress::Step::copying, ++copiedFiles, totalFiles});
            continue;
        }
        const QUuid id = UuidText::generate();
        const QString promptFolder = UuidText::format(*promptID);
        const QString folder = promptFolder + u'/' + UuidText::format(id);
        if (!prepared.promptFolders.contains(promptFolder))
            prepared.promptFolders.append(promptFolder);
        if (auto made = files.makeFolder(staging + u'/' + folder); !made)
            return unexpected(PackageFailure(std::move(made.error())));

        // A package from a file system that takes longer names may hold a name this one cannot.
        const QString storedName = PackageLayout::storableFileName(entry.displayName);
        auto copied = ProjectPackageService::copyPackageFile(
            loaded.root, entry.relativePath, staging + u'/' + folder + u'/' + storedName, cancellation);
        if (!copied)
            return unexpected(copied.error());
        if (entry.checksum && *entry.checksum != copied->sha256)
            return unexpected(
                attachmentFailure(loaded.document, entry, QStringLiteral(" failed checksum verification.")));
        if (copied->sizeBytes != entry.sizeBytes)
            return unexpected(
                attachmentFailure(loaded.document, entry, QStringLiteral(" has an unexpected file size.")));
        if (options.progress)
            options.progress({PackageProgress::Step::copying, ++copiedFiles, totalFiles});

        PromptAttachment attachment;
        attachment.id = id;
        attachment.promptID = *promptID;
        attachment.displayName = storedName;
        attachment.originalPath = entry.originalPath;
        attachment.storedPath = store + u'/' + folder + u'/' + storedName;
        attachment.contentType = entry.contentType;
        attachment.sizeBytes = copied->sizeBytes;
        attachment.checksum = entry.checksum;
        attachment.createdAt = now;
        prepared.attachments.append(std::move(attachment));
        prepared.attachmentNotes.append(
            storedName == entry.displayName
                ? QString()
                : attachmentText(loaded.document, entry) +
                      QStringLiteral(" has a name longer than this computer's file system takes: it was "
                                     "imported as %1.")
                          .arg(PackageLayout::shownName(storedName)));
    }
    return prepared;
}

// One document's rows, written into the open write.
class DocumentImport {
public:
    DocumentImport(DatabaseConnection &db, LibraryKeys &keys, const QDateTime &now,
                   const PreparedDocument &prepared)
        : m_db(db), m_keys(keys), m_now(now), m_prepared(prepared)
    {
    }

    // With `mergeDuplicates`, a document whose name a library project has goes into that project:
    // only its prompts the project does not hold already come in, with what they need.
    Expected<ProjectPackageImportResult, PackageFailure> run(const ProjectPackageLoadedDocument &loaded,
                                                             bool mergeDuplicates)
    {
        const ProjectPackageDocument &document = loaded.document;
        ProjectPackageImportResult result;
        result.packagedName = document.project.name;
        MergeTarget *target = nullptr;
        if (mergeDuplicates) {
            if (const auto found = m_keys.mergeTargets.find(document.project.name);
                found != m_keys.mergeTargets.end())
                target = &*found;
        }
        if (target) {
            result.project = target->project;
            result.merged = true;
            for (const Prompt &packaged : document.prompts) {
                if (const std::optional<QUuid> held = heldPrompt(*target, packaged)) {
                    m_heldPrompts.insert(packaged.id, *held);
                } else if (m_prepared.notCopied.contains(packaged.id)) {
                    // Held when its files were left uncopied, gone now: never add it without them.
                    return unexpected(PackageError::invalidPackage(
                        QStringLiteral("The project %1 changed while the package was imported. Import "
                                       "the package again.")
                            .arg(PackageLayout::shownName(document.project.name))));
                }
            }
            AppLog::info(AppLog::storage(), "Merging project %1 into the library's project of that name",
                         PackageLayout::escapedName(document.project.name));
        } else {
            result.project = document.project;
            result.project.id = UuidText::generate();
            if (!mergeDuplicates)
                result.project.name =
                    ProjectPackageService::uniqueImportedName(document.project.name, m_keys.projectNames);
            result.project.isDefault = false;
            result.project.createdAt = m_now;
            result.project.updatedAt = m_now;
            // Every prompt of the project without a folder of its own writes there, as a prompt's
            // own folder does: the same rule.
            std::optional<QString> &artifactFolder = result.project.artifactFolderPath;
            const bool artifactFolderReset =
                artifactFolder && !ProjectPackageService::isImportablePromptPath(*artifactFolder);
            if (artifactFolderReset)
                artifactFolder.reset();
            if (auto inserted = insert(m_db, ProjectRecord(result.project)); !inserted)
                return unexpected(inserted.error());
            m_keys.projectNames.insert(result.project.name);
            // Whole here; an alert shows it shortened.
            AppLog::info(AppLog::storage(), "Importing project %1",
                         PackageLayout::escapedName(result.project.name));
            if (artifactFolderReset) {
                AppLog::info(AppLog::storage(), "Imported project %1: artifact folder cleared",
                             PackageLayout::escapedName(result.project.name));
                result.changeNotes.append(QStringLiteral("Reset the artifact folder of project %1.")
                                              .arg(PackageLayout::shownName(result.project.name)));
            }
            if (mergeDuplicates)
                target = &*m_keys.mergeTargets.insert(result.project.name,
                                                      MergeTarget{.project = result.project, .prompts = {}});
        }

        // A merged project takes the profiles only of the prompts it adds.
        QList<AIProfile> profiles;
        for (const AIProfile &profile : document.aiProfiles) {
            if (!result.merged ||
                std::any_of(document.prompts.cbegin(), document.prompts.cend(), [&](const Prompt &packaged) {
                    return !m_heldPrompts.contains(packaged.id) && packaged.defaultAIProfileID == profile.id;
                }))
                profiles.append(profile);
        }
        if (auto done = importProfiles(profiles, result.changeNotes); !done)
            return unexpected(done.error());
        auto added = importPrompts(document.prompts, result.project.id, result.changeNotes);
        if (!added)
            return unexpected(added.error());
        for (qsizetype i = 0; i < m_prepared.attachments.size(); ++i) {
            const PromptAttachment &attachment = m_prepared.attachments.at(i);
            if (!m_addedPrompts.contains(attachment.promptID))
                continue;
            if (auto done = insert(m_db, PromptAttachmentRecord(attachment)); !done)
                return unexpected(done.error());
            ++result.attachmentCount;
            if (const QString &note = m_prepared.attachmentNotes.at(i); !note.isEmpty())
                result.changeNotes.append(note);
        }
        auto triggers = importTriggers(document.triggers, result.merged);
        if (!triggers)
            return unexpected(triggers.error());
        auto snippets = importSnippets(document.snippets);
        if (!snippets)
            return unexpected(snippets.error());
        if (target) {
            for (const Prompt &prompt : std::as_const(*added))
                target->prompts.append(HeldPrompt{.id = prompt.id,
                                                  .codeKey = PromptChainCode::normalized(prompt.chainCode),
                                                  .text = prompt.promptText});
        }

        result.promptCount = added->size();
        result.heldPromptCount = m_heldPrompts.size();
        result.triggerCount = *triggers;
        result.profileCount = profiles.size();
        result.snippetCount = *snippets;
        return result;
    }

    // The new identities of the prompts added, whose staged files go into the store.
    const QSet<QUuid> &addedPrompts() const { return m_addedPrompts; }

private:
    Expected<void, PackageFailure> importProfiles(const QList<AIProfile> &profiles, QStringList &notes)
    {
        // Names given to an earlier document's profiles do not count here.
        QSet<QString> names = m_keys.profileNames;
        for (const AIProfile &packaged : profiles) {
            AIProfile profile = packaged;
            profile.id = UuidText::generate();
            m_profileIDs.insert(packaged.id, profile.id);
            profile.name = ProjectPackageService::uniqueImportedName(packaged.name, names);
            names.insert(profile.name);
            profile.createdAt = m_now;
            profile.updatedAt = m_now;
            QStringList changed;
            profile.config =
                ProjectPackageService::importableProfileConfig(packaged.backend, packaged.config, changed);
            // Names only: a removed value may be a key.
            for (const QString &key : std::as_const(changed))
                AppLog::info(AppLog::storage(), "Imported AI profile %1: setting %2 removed or turned off",
                             PackageLayout::escapedName(profile.name), PackageLayout::escapedName(key));
            if (const QString note = ProjectPackageService::profileChangeSentence(profile.name, changed);
                !note.isEmpty())
                notes.append(note);
            // The library keeps one default profile: the first imported one takes the place only
            // when it is free.
            if (profile.isDefault) {
                profile.isDefault = !m_keys.hasDefaultProfile;
                m_keys.hasDefaultProfile = true;
            }
            if (auto inserted = insert(m_db, AIProfileRecord(profile)); !inserted)
                return inserted;
        }
        return {};
    }

    // The prompts added, as stored; a prompt the project holds already is not added, and a token
    // naming its code names the held prompt's.
    Expected<QList<Prompt>, PackageFailure> importPrompts(const QList<Prompt> &packagedPrompts,
                                                          const QUuid &projectID, QStringList &notes)
    {
        QList<Prompt> prompts;
        QMap<QString, QString> newCodes;
        QHash<QUuid, QString> heldCodes;
        if (!m_heldPrompts.isEmpty()) {
            auto rows =
                m_db.fetchRows(QStringLiteral("SELECT id, chainCode FROM prompts WHERE projectID = ?"),
                               {SqlValue(UuidText::format(projectID))});
            if (!rows)
                return unexpected(PackageFailure(std::move(rows.error())));
            for (const Row &row : std::as_const(*rows)) {
                RowReader reader(row);
                const QString id = reader.text(QStringLiteral("id"));
                const QString code = reader.text(QStringLiteral("chainCode"));
                if (const std::optional<QUuid> parsed = UuidText::parse(id); parsed && !reader.hasError())
                    heldCodes.insert(*parsed, code);
            }
        }
        for (qsizetype i = 0; i < packagedPrompts.size(); ++i) {
            const Prompt &packaged = packagedPrompts.at(i);
            if (const auto held = m_heldPrompts.constFind(packaged.id); held != m_heldPrompts.cend()) {
                if (const QString oldKey = PromptChainCode::normalized(packaged.chainCode); !oldKey.isEmpty())
                    newCodes.insert(oldKey, heldCodes.value(*held, oldKey));
                continue;
            }
            Prompt prompt = packaged;
            prompt.id = m_prepared.promptIDs.at(i);
            const QString oldKey = PromptChainCode::normalized(packaged.chainCode);
            const QString base = oldKey.isEmpty() ? PromptChainCode::slug(packaged.name) : oldKey;
            prompt.chainCode = ProjectPackageService::uniqueImportedChainCode(base, m_keys.promptCodes);
            // A token names no prompt by an empty code, so none is mapped from one.
            if (!oldKey.isEmpty())
                newCodes.insert(oldKey, prompt.chainCode);
            prompt.projectID = projectID;
            if (packaged.defaultAIProfileID) {
                const auto mapped = m_profileIDs.constFind(*packaged.defaultAIProfileID);
                prompt.defaultAIProfileID =
                    mapped == m_profileIDs.cend() ? std::nullopt : std::optional<QUuid>(*mapped);
            }
            prompt.createdAt = m_now;
            prompt.updatedAt = m_now;
            // Only a place below the folder a run writes in: never the user's files elsewhere.
            const auto guardedPath = [](std::optional<QString> &path) {
                if (!path || ProjectPackageService::isImportablePromptPath(*path))
                    return false;
                path.reset();
                return true;
            };
            const bool outputReset = guardedPath(prompt.outputFilePath);
            const bool artifactReset = guardedPath(prompt.artifactFolderPath);
            // A packaged prompt never replaces or extends a file that is there already: it writes
            // a new one beside it.
            const bool policyReset = prompt.outputFileConflictPolicy == OutputFileConflictPolicy::overwrite ||
                                     prompt.outputFileConflictPolicy == OutputFileConflictPolicy::append;
            if (policyReset)
                prompt.outputFileConflictPolicy = OutputFileConflictPolicy::createNew;
            if (outputReset || artifactReset)
                AppLog::info(AppLog::storage(), "Imported prompt %1: %2 cleared",
                             PackageLayout::escapedName(prompt.name),
                             outputReset && artifactReset ? QStringLiteral("output file and artifact folder")
                             : outputReset                ? QStringLiteral("output file")
                                                          : QStringLiteral("artifact folder"));
            if (policyReset)
                AppLog::info(AppLog::storage(), "Imported prompt %1: conflict policy %2 set to createNew",
                             PackageLayout::escapedName(prompt.name),
                             rawValue(packaged.outputFileConflictPolicy));
            if (const QString note = ProjectPackageService::promptChangeSentence(prompt.name, outputReset,
                                                                                 artifactReset, policyReset);
                !note.isEmpty())
                notes.append(note);
            prompts.append(std::move(prompt));
        }
        // Only once every code is known: a token may name a prompt further down.
        for (Prompt &prompt : prompts) {
            prompt.promptText = PromptReferenceRewriter::rewrite(prompt.promptText, newCodes);
            if (auto inserted = insert(m_db, PromptRecord(prompt)); !inserted)
                return unexpected(inserted.error());
            m_addedPrompts.insert(prompt.id);
        }
        return prompts;
    }

    // A merged project's trigger comes in unless the library has one of its name over the same
    // prompts (an import of the same package again).
    Expected<qint64, PackageFailure> importTriggers(const QList<Trigger> &triggers, bool merged)
    {
        qint64 added = 0;
        for (const Trigger &packaged : triggers) {
            QList<QUuid> mapped;
            for (const QUuid &promptID : Trigger::uniquePromptIDs(packaged.promptIDs)) {
                if (const auto held = m_heldPrompts.constFind(promptID); held != m_heldPrompts.cend())
                    mapped.append(*held);
                else if (const auto found = m_prepared.promptIDByPackaged.constFind(promptID);
                         found != m_prepared.promptIDByPackaged.cend())
                    mapped.append(*found);
            }
            mapped = Trigger::uniquePromptIDs(mapped);
            if (mapped.isEmpty())
                continue;
            // Never enabled: an imported trigger must not start running before the user looked at it.
            Trigger trigger(UuidText::generate(), packaged.name, packaged.description, mapped.first(), mapped,
                            false, packaged.watchedFolder, m_now);
            trigger.type = packaged.type;
            const TriggerRecord record(trigger);
            if (merged) {
                auto same = m_db.fetchInteger(
                    QStringLiteral("SELECT COUNT(*) FROM triggers WHERE name = ? AND promptIDs = ?"),
                    {SqlValue(record.name), SqlValue(record.promptIDs)});
                if (!same)
                    return unexpected(PackageFailure(std::move(same.error())));
                if (same->value_or(0) > 0)
                    continue;
            }
            if (auto inserted = insert(m_db, record); !inserted)
                return unexpected(inserted.error());
            ++added;
        }
        return added;
    }

    Expected<qint64, PackageFailure> importSnippets(const QList<Snippet> &snippets)
    {
        qint64 added = 0;
        for (const Snippet &packaged : snippets) {
            const QString key = PromptChainCode::normalized(packaged.identifier);
            if (m_keys.snippetKeys.contains(key))
                continue; // the library's own snippet of that code stays as it is
            Snippet snippet = packaged;
            snippet.id = UuidText::generate();
            snippet.createdAt = m_now;
            snippet.updatedAt = m_now;
            if (auto inserted = insert(m_db, SnippetRecord(snippet)); !inserted)
                return unexpected(inserted.error());
            m_keys.snippetKeys.insert(key);
            ++added;
        }
        return added;
    }

    DatabaseConnection &m_db;
    LibraryKeys &m_keys;
    const QDateTime m_now;
    const PreparedDocument &m_prepared;
    QHash<QUuid, QUuid> m_profileIDs;
    QHash<QUuid, QUuid> m_heldPrompts; // packaged identity to the library prompt that holds it
    QSet<QUuid> m_addedPrompts;
};

// The packaged project names a merge may go into.
QSet<QString> packagedNames(const QList<ProjectPackageLoadedDocument> &documents)
{
    QSet<QString> names;
    for (const ProjectPackageLoadedDocument &loaded : documents)
        names.insert(loaded.document.project.name);
    return names;
}

// The body of the import's write: rows only, the files are in place. `added` is set for each
// document to the new identities of the prompts it added.
Expected<ProjectPackageImportSummary, PackageFailure>
importDocuments(DatabaseConnection &db, const QList<ProjectPackageLoadedDocument> &documents,
                const QList<PreparedDocument> &prepared, bool mergeDuplicates, const QDateTime &now,
                QList<QSet<QUuid>> &added, const CancellationToken &cancellation)
{
    auto keys = readKeys(db, mergeDuplicates ? packagedNames(documents) : QSet<QString>());
    if (!keys)
        return unexpected(keys.error());

    ProjectPackageImportSummary summary;
    added = QList<QSet<QUuid>>(documents.size());
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const ProjectPackageLoadedDocument &loaded = documents.at(i);
        if (cancellation.isCancelled())
            return unexpected(CancellationError());
        DocumentImport document(db, *keys, now, prepared.at(i));
        auto result = document.run(loaded, mergeDuplicates);
        if (!result)
            return unexpected(result.error());
        added[i] = document.addedPrompts();
        // A project that brought nothing the library lacked is told as skipped, with the prompts
        // its library namesake holds.
        if (result->merged && result->promptCount == 0 && result->triggerCount == 0 &&
            result->profileCount == 0 && result->snippetCount == 0 && result->attachmentCount == 0) {
            summary.skippedProjects.append({result->packagedName, result->heldPromptCount});
            ++summary.skippedProjectCount;
            continue;
        }
        summary.projects.append(std::move(*result));
    }
    return summary;
}

} // namespace

QString ProjectPackageService::uniqueImportedName(const QString &name, const QSet<QString> &used)
{
    QString base = UnicodeText::trimmed(name);
    if (base.isEmpty())
        base = QStringLiteral("Imported Project");
    QString candidate = base;
    for (qint64 n = 2; used.contains(candidate); ++n)
        candidate = base + u' ' + QString::number(n);
    return candidate;
}

QString ProjectPackageService::uniqueImportedChainCode(const QString &code, QSet<QString> &usedKeys)
{
    return uniqueUntitledCode(code, usedKeys, QStringLiteral("prompt"));
}

bool ProjectPackageService::isImportablePromptPath(const QString &path)
{
    const QString trimmed = UnicodeText::trimmed(path);
    if (trimmed.startsWith(u'/') || trimmed.startsWith(u'~') || trimmed.contains(u'\\'))
        return false;
    // A snippet or variable may expand to any path when the prompt runs.
    if (trimmed.contains(QStringLiteral("{{")))
        return false;
    // A hidden name (".bashrc", ".config/autostart/x.desktop") is where a shell or the desktop
    // reads what it runs: a package never writes there. ".." is one of them.
    const QStringList components = trimmed.split(u'/');
    return std::none_of(components.cbegin(), components.cend(),
                        [](const QString &component) { return component.startsWith(u'.'); });
}

QString ProjectPackageService::promptChangeSentence(const QString &promptName, bool outputFileReset,
                                                    bool artifactFolderReset, bool conflictPolicyReset)
{
    const QString prompt = PackageLayout::shownName(promptName);
    QString named;
    if (outputFileReset && artifactFolderReset)
        named = QStringLiteral("the output file and the artifact folder");
    else if (outputFileReset)
        named = QStringLiteral("the output file");
    else if (artifactFolderReset)
        named = QStringLiteral("the artifact folder");
    else if (conflictPolicyReset)
        return QStringLiteral("Set the conflict policy of prompt %1 to Rename.").arg(prompt);
    else
        return {};
    if (conflictPolicyReset)
        return QStringLiteral("Reset %1 of prompt %2 and set its conflict policy to Rename.")
            .arg(named, prompt);
    return QStringLiteral("Reset %1 of prompt %2.").arg(named, prompt);
}

Expected<ProjectPackageImportSummary, PackageFailure>
ProjectPackageService::importPackage(const QString &packagePath, const DatabasePool &database,
                                     const PackageImportOptions &options)
{
    FileOperations &files = options.files ? *options.files : FileOperations::system();
    const QString temporaryFolder =
        options.temporaryFolder.isEmpty() ? QDir::tempPath() : options.temporaryFolder;
    auto package = ExtractedPackage::open(packagePath, temporaryFolder, options.limits, options.cancellation,
                                          options.progress);
    if (!package)
        return unexpected(package.error());
    // On every way out the import folder goes on a thread of its own, locked until it is gone: an
    // import reports when it ends, not once thousands of unpacked files are removed (a start
    // removes what a quit cut short).
    const auto removePackage = qScopeGuard([&] { package->removeInBackground(); });
    if (options.cancellation.isCancelled())
        return unexpected(CancellationError());
    if (package->documents().isEmpty())
        return unexpected(
            PackageError::invalidPackage(QStringLiteral("The package did not contain any projects.")));

    QString attachmentsFolder;
    if (options.attachmentsFolder) {
        attachmentsFolder = *options.attachmentsFolder;
    } else {
        auto location = AttachmentsFolder::location(files);
        if (!location)
            return unexpected(PackageFailure(std::move(location.error())));
        attachmentsFolder = *location;
    }

    const QString folder = QDir(attachmentsFolder).absolutePath();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<ProjectPackageLoadedDocument> &documents = package->documents();

    // The files of a prompt that the library's project of the same name holds already are not
    // copied; the write looks again, and a file copied for a prompt it leaves out is removed.
    QHash<QString, MergeTarget> targets;
    if (options.mergeDuplicates) {
        auto read = database.read(
            [&](DatabaseConnection &db) { return readMergeTargets(db, packagedNames(documents)); });
        if (!read)
            return unexpected(read.error());
        targets = std::move(*read);
    }

    // The files first, outside the write: the library's writer is not held while they are copied.
    // The staging folder goes with `staging` on every way out before the write commits.
    if (!files.exists(folder)) {
        if (auto made = files.makeFolder(folder); !made)
            return unexpected(PackageFailure(std::move(made.error())));
    }
    auto identity = libraryIdentity(database, true);
    if (!identity)
        return unexpected(identity.error());
    auto staging = ImportFolder::create(folder, options.cancellation, ImportFolder::stagingPrefix);
    if (!staging)
        return unexpected(PackageFailure(std::move(staging.error())));
    // The same for what a failed import staged: its failure is told at once, however many files
    // it had copied (removing them took longer than the import itself). The library never names
    // them, so a start removes what is left.
    const auto removeStaged = qScopeGuard([&] { staging->removeInBackground(); });
    if (auto noted = staging->noteOwner(identity->value_or(QString())); !noted)
        return unexpected(PackageFailure(std::move(noted.error())));
    qint64 totalFiles = 0;
    for (const ProjectPackageLoadedDocument &loaded : documents)
        totalFiles += loaded.document.attachments.size();
    qint64 copiedFiles = 0;
    QList<PreparedDocument> prepared;
    for (const ProjectPackageLoadedDocument &loaded : documents) {
        QSet<QUuid> held;
        if (const auto target = targets.constFind(loaded.document.project.name); target != targets.cend()) {
            for (const Prompt &packaged : loaded.document.prompts) {
                if (heldPrompt(*target, packaged))
                    held.insert(packaged.id);
            }
        }
        auto document = prepareDocument(loaded, held, folder, staging->path(), now, files, options,
                                        copiedFiles, totalFiles);
        if (!document)
            return unexpected(document.error());
        prepared.append(std::move(*document));
    }
    if (options.cancellation.isCancelled())
        return unexpected(CancellationError());

    if (options.progress)
        options.progress({PackageProgress::Step::storing, 0, 0});
    QList<QSet<QUuid>> added;
    auto summary = database.write([&](DatabaseConnection &db) {
        return importDocuments(db, documents, prepared, options.mergeDuplicates, now, added,
                               options.cancellation);
    });
    if (!summary)
        return summary;
    if (options.progress)
        options.progress({PackageProgress::Step::storing, 1, 1});

    // Committed: the library names the files, so they go where it names them. A move that fails
    // leaves the staging folder as it is for the next start, which finishes the moves of what the
    // library names.
    bool moved = true;
    for (qsizetype i = 0; i < prepared.size(); ++i) {
        for (const QString &promptFolder : prepared.at(i).promptFolders) {
            // The files of a prompt the write left out stay to be removed with the staging folder.
            if (!added.value(i).contains(UuidText::parse(promptFolder).value_or(QUuid())))
                continue;
            if (auto done = staging->moveOut(promptFolder, folder + u'/' + promptFolder); !done) {
                AppLog::error(AppLog::storage(), "Imported attachments stay in %1 until the next start: %2",
                              staging->path(), done.error().description());
                moved = false;
            }
        }
    }
    if (!moved)
        (void)staging->release();
    return summary;
}

QStringList ProjectPackageService::settleKilledImports(const DatabasePool &database, AppDatabase::Kind kind,
                                                       const QString &attachmentsFolder,
                                                       const CancellationToken &cancellation)
{
    QString store = attachmentsFolder;
    if (store.isEmpty()) {
        auto location = AttachmentsFolder::location();
        if (!location)
            return {};
        store = *location;
    }
    // "No row names this prompt" means "never committed" only in the library the import wrote to.
    if (kind != AppDatabase::Kind::own) {
        const QStringList left =
            QDir(store).entryList({QString::fromLatin1(ImportFolder::stagingPrefix) + u'*'},
                                  QDir::Dirs | QDir::Hidden | QDir::System);
        if (!left.isEmpty())
            AppLog::info(AppLog::storage(),
                         "%1 folders of imports that did not finish stay in %2 until a start on the "
                         "library they were imported into.",
                         QString::number(left.size()), store);
        return {};
    }
    // A folder that records another library waits for a start on that one; a folder that records
    // none was left by a version that did not record it.
    auto identity = libraryIdentity(database, false);
    if (!identity)
        return {};
    const auto settle = [&](const QString &leftover) {
        if (const std::optional<QString> owner = ImportFolder::ownerOf(leftover);
            owner && (!*identity || *owner != **identity)) {
            AppLog::info(AppLog::storage(),
                         "%1 belongs to an import into another library: it stays until a start on that "
                         "library.",
                         leftover);
            return false;
        }
        const QStringList names =
            QDir(leftover).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            const std::optional<QUuid> promptID = UuidText::parse(name);
            if (!promptID || UuidText::format(*promptID) != name)
                continue;
            // The import's write is one transaction: a prompt folder is named whole or not at all.
            auto named = database.read([&](DatabaseConnection &db) {
                return db.fetchInteger(
                    QStringLiteral("SELECT COUNT(*) FROM prompt_attachments WHERE promptID = ?"),
                    {SqlValue(name)});
            });
            // Unknown: kept whole for a later start rather than lose what the library may name.
            if (!named)
                return false;
            if (named->value_or(0) == 0)
                continue;
            if (!QDir().rename(leftover + u'/' + name, store + u'/' + name)) {
                AppLog::error(AppLog::storage(), "Could not move the imported attachments %1 into place.",
                              leftover + u'/' + name);
                return false;
            }
            AppLog::info(AppLog::storage(), "Moved the imported attachments %1 into place.", name);
        }
        return true;
    };
    // The files the library names go into place first, a few renames for every staging folder;
    // removing what the imports left (a large tree for one killed before its write) comes after.
    QSet<QString> settled;
    (void)ImportFolder::removeLeftovers(store, cancellation, ImportFolder::stagingPrefix,
                                        [&](const QString &leftover) {
                                            if (settle(leftover))
                                                settled.insert(leftover);
                                            return false;
                                        });
    return ImportFolder::removeLeftovers(store, cancellation, ImportFolder::stagingPrefix,
                                         [&](const QString &leftover) { return settled.contains(leftover); });
}

Expected<ProjectPackageImportResult, PackageFailure>
ProjectPackageService::importSingleProject(const QString &packagePath, const DatabasePool &database,
                                           PackageImportOptions options)
{
    options.mergeDuplicates = false;
    auto summary = importPackage(packagePath, database, options);
    if (!summary)
        return unexpected(summary.error());
    if (summary->projects.isEmpty())
        return unexpected(
            PackageError::invalidPackage(QStringLiteral("The package did not import any projects.")));
    return summary->projects.first();
}
