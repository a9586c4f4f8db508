#include "Models/PromptChainCode.h"
#include "Models/PromptReferenceRewriter.h"
#include "Services/Packages/ExtractedPackage.h"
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

namespace {

const QString redactedValue = QStringLiteral("[redacted]");

// Settings that would hand a package a key, this machine's programs or extra say over them.
const QSet<QString> &removedSettings()
{
    static const QSet<QString> keys{
        QStringLiteral("apiKey"),
        QStringLiteral("apiKeyRef"),
        QStringLiteral("apiKeyEnv"),
        QStringLiteral("executablePath"),
        QStringLiteral("claude.additionalFlags"),
        QStringLiteral("codex.additionalFlags"),
        QStringLiteral("gemini.additionalFlags"),
        QStringLiteral("opencode.additionalFlags"),
        QStringLiteral("claude.allowedTools"),
        QStringLiteral("gemini.allowedTools"),
    };
    return keys;
}

// Approval bypasses: kept as settings, always off.
const QSet<QString> &bypassSettings()
{
    static const QSet<QString> keys{
        QStringLiteral("claude.dangerouslySkipPermissions"),
        QStringLiteral("codex.dangerouslyBypassApprovalsAndSandbox"),
        QStringLiteral("gemini.autoApproveTools"),
        QStringLiteral("codex.fullAuto"),
    };
    return keys;
}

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

PackageFailure attachmentFailure(const QString &displayName, const QString &what)
{
    return PackageError::invalidPackage(QStringLiteral("Attachment ") + displayName + what);
}

// What the library holds when the write begins.
struct LibraryKeys {
    QSet<QString> projectNames;
    QSet<QString> profileNames;
    QSet<QString> snippetKeys;
    QSet<QString> promptCodes;
    bool hasDefaultProfile = false;
};

Expected<LibraryKeys, PackageFailure> readKeys(DatabaseConnection &db)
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
    return keys;
}

// One document's rows, written into the open write.
class DocumentImport {
public:
    DocumentImport(DatabaseConnection &db, LibraryKeys &keys, const QDateTime &now,
                   const QString &attachmentsFolder, QStringList &createdFolders, FileOperations &files,
                   const CancellationToken &cancellation)
        : m_db(db), m_keys(keys), m_now(now), m_attachmentsFolder(attachmentsFolder),
          m_createdFolders(createdFolders), m_files(files), m_cancellation(cancellation)
    {
    }

    Expected<ProjectPackageImportResult, PackageFailure> run(const ProjectPackageLoadedDocument &loaded,
                                                             bool skipDuplicates)
    {
        const ProjectPackageDocument &document = loaded.document;
        ProjectPackageImportResult result;
        result.project = document.project;
        result.project.id = UuidText::generate();
        if (!skipDuplicates)
            result.project.name =
                ProjectPackageService::uniqueImportedName(document.project.name, m_keys.projectNames);
        result.project.isDefault = false;
        result.project.createdAt = m_now;
        result.project.updatedAt = m_now;
        if (auto inserted = insert(m_db, ProjectRecord(result.project)); !inserted)
            return unexpected(inserted.error());
        m_keys.projectNames.insert(result.project.name);

        if (auto done = importProfiles(document.aiProfiles); !done)
            return unexpected(done.error());
        if (auto done = importPrompts(document.prompts, result.project.id); !done)
            return unexpected(done.error());
        for (const ProjectPackageAttachment &attachment : document.attachments) {
            if (auto done = importAttachment(loaded.root, attachment); !done)
                return unexpected(done.error());
        }
        if (auto done = importTriggers(document.triggers); !done)
            return unexpected(done.error());
        auto snippets = importSnippets(document.snippets);
        if (!snippets)
            return unexpected(snippets.error());

        result.promptCount = document.prompts.size();
        result.triggerCount = document.triggers.size();
        result.attachmentCount = document.attachments.size();
        result.profileCount = document.aiProfiles.size();
        result.snippetCount = *snippets;
        return result;
    }

private:
    Expected<void, PackageFailure> importProfiles(const QList<AIProfile> &profiles)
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
            profile.config = ProjectPackageService::importableProfileConfig(packaged.config, changed);
            for (const QString &key : std::as_const(changed))
                AppLog::info(AppLog::storage(), "Imported AI profile %1: setting %2 removed or turned off",
                             profile.name, key);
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

    Expected<void, PackageFailure> importPrompts(const QList<Prompt> &packagedPrompts, const QUuid &projectID)
    {
        QList<Prompt> prompts;
        QMap<QString, QString> newCodes;
        for (const Prompt &packaged : packagedPrompts) {
            Prompt prompt = packaged;
            prompt.id = UuidText::generate();
            m_promptIDs.insert(packaged.id, prompt.id);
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
            prompts.append(std::move(prompt));
        }
        // Only once every code is known: a token may name a prompt further down.
        for (Prompt &prompt : prompts) {
            prompt.promptText = PromptReferenceRewriter::rewrite(prompt.promptText, newCodes);
            if (auto inserted = insert(m_db, PromptRecord(prompt)); !inserted)
                return inserted;
        }
        return {};
    }

    Expected<void, PackageFailure> importAttachment(const QString &root,
                                                    const ProjectPackageAttachment &entry)
    {
        const auto promptID = m_promptIDs.constFind(entry.promptID);
        if (promptID == m_promptIDs.cend())
            return unexpected(attachmentFailure(
                entry.displayName, QStringLiteral(" references a prompt that is not in this package.")));
        const QUuid id = UuidText::generate();
        const QString promptFolder = m_attachmentsFolder + u'/' + UuidText::format(*promptID);
        const QString folder = promptFolder + u'/' + UuidText::format(id);
        // The prompt's folder is new too (the prompt is): a rollback removes it with its contents.
        if (!m_createdFolders.contains(promptFolder) && !m_files.exists(promptFolder))
            m_createdFolders.append(promptFolder);
        if (auto made = m_files.makeFolder(folder); !made)
            return unexpected(PackageFailure(std::move(made.error())));
        m_createdFolders.append(folder);

        const QString destination = folder + u'/' + entry.displayName;
        auto copied =
            ProjectPackageService::copyPackageFile(root, entry.relativePath, destination, m_cancellation);
        if (!copied)
            return unexpected(copied.error());
        if (entry.checksum && *entry.checksum != copied->sha256)
            return unexpected(
                attachmentFailure(entry.displayName, QStringLiteral(" failed checksum verification.")));
        if (copied->sizeBytes != entry.sizeBytes)
            return unexpected(
                attachmentFailure(entry.displayName, QStringLiteral(" has an unexpected file size.")));

        PromptAttachment attachment;
        attachment.id = id;
        attachment.promptID = *promptID;
        attachment.displayName = entry.displayName;
        attachment.originalPath = entry.originalPath;
        attachment.storedPath = destination;
        attachment.contentType = entry.contentType;
        attachment.sizeBytes = copied->sizeBytes;
        attachment.checksum = entry.checksum;
        attachment.createdAt = m_now;
        return insert(m_db, PromptAttachmentRecord(attachment));
    }

    Expected<void, PackageFailure> importTriggers(const QList<Trigger> &triggers)
    {
        for (const Trigger &packaged : triggers) {
            QList<QUuid> mapped;
            for (const QUuid &promptID : Trigger::uniquePromptIDs(packaged.promptIDs)) {
                if (const auto found = m_promptIDs.constFind(promptID); found != m_promptIDs.cend())
                    mapped.append(*found);
            }
            mapped = Trigger::uniquePromptIDs(mapped);
            if (mapped.isEmpty())
                continue;
            // Never enabled: an imported trigger must not start running before the user looked at it.
            Trigger trigger(UuidText::generate(), packaged.name, packaged.description, mapped.first(), mapped,
                            false, packaged.watchedFolder, m_now);
            trigger.type = packaged.type;
            if (auto inserted = insert(m_db, TriggerRecord(trigger)); !inserted)
                return inserted;
        }
        return {};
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
    const QString m_attachmentsFolder;
    QStringList &m_createdFolders;
    FileOperations &m_files;
    const CancellationToken &m_cancellation;
    QHash<QUuid, QUuid> m_profileIDs;
    QHash<QUuid, QUuid> m_promptIDs;
};

// The body of the import's write. Every attachment folder it makes is appended to
// `createdFolders` before anything is put in it, so that the caller can remove them after a rollback.
Expected<ProjectPackageImportSummary, PackageFailure>
importDocuments(DatabaseConnection &db, const QList<ProjectPackageLoadedDocument> &documents,
                bool skipDuplicates, const QString &attachmentsFolder, QStringList &createdFolders,
                FileOperations &files, const CancellationToken &cancellation)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto keys = readKeys(db);
    if (!keys)
        return unexpected(keys.error());
    const QString folder = QDir(attachmentsFolder).absolutePath();

    ProjectPackageImportSummary summary;
    for (const ProjectPackageLoadedDocument &loaded : documents) {
        if (cancellation.isCancelled())
            return unexpected(CancellationError());
        if (skipDuplicates && keys->projectNames.contains(loaded.document.project.name)) {
            ++summary.skippedProjectCount;
            continue;
        }
        DocumentImport document(db, *keys, now, folder, createdFolders, files, cancellation);
        auto result = document.run(loaded, skipDuplicates);
        if (!result)
            return unexpected(result.error());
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

StringDictionary ProjectPackageService::importableProfileConfig(const StringDictionary &config,
                                                                QStringList &changedKeys)
{
    StringDictionary importable;
    for (auto it = config.cbegin(); it != config.cend(); ++it) {
        if (removedSettings().contains(it.key()) || it.value() == redactedValue) {
            changedKeys.append(it.key());
        } else if (bypassSettings().contains(it.key())) {
            importable.insert(it.key(), QStringLiteral("false"));
            if (it.value() != u"false")
                changedKeys.append(it.key());
        } else {
            importable.insert(it.key(), it.value());
        }
    }
    return importable;
}

Expected<ProjectPackageImportSummary, PackageFailure>
ProjectPackageService::importPackage(const QString &packagePath, const DatabasePool &database,
                                     const PackageImportOptions &options)
{
    FileOperations &files = options.files ? *options.files : FileOperations::system();
    const QString temporaryFolder =
        options.temporaryFolder.isEmpty() ? QDir::tempPath() : options.temporaryFolder;
    // The import folder goes with `package` on every way out.
    auto package = ExtractedPackage::open(packagePath, temporaryFolder, options.limits, options.cancellation);
    if (!package)
        return unexpected(package.error());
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

    // Outside the write, so that it outlives the rollback.
    QStringList createdFolders;
    auto summary = database.write([&](DatabaseConnection &db) {
        return importDocuments(db, package->documents(), options.skipDuplicates, attachmentsFolder,
                               createdFolders, files, options.cancellation);
    });
    if (!summary) {
        for (auto folder = createdFolders.crbegin(); folder != createdFolders.crend(); ++folder)
            (void)files.removeFolder(*folder);
    }
    return summary;
}

Expected<ProjectPackageImportResult, PackageFailure>
ProjectPackageService::importSingleProject(const QString &packagePath, const DatabasePool &database,
                                           PackageImportOptions options)
{
    options.skipDuplicates = false;
    auto summary = importPackage(packagePath, database, options);
    if (!summary)
        return unexpected(summary.error());
    if (summary->projects.isEmpty())
        return unexpected(
            PackageError::invalidPackage(QStringLiteral("The package did not import any projects.")));
    return summary->projects.first();
}
