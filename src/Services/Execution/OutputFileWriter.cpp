// The run's output file: where it goes and what happens when something is there, then the write.
#include "Services/Execution/OutputFileWriter.h"

#include "Services/Execution/FileNames.h"
#include "Services/Execution/FileWriting.h"
#include "Utilities/AppLog.h"
#include "Utilities/FileOperations.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UserAccount.h"

#include <QDir>
#include <QLocale>
#include <QMutex>
#include <QStringEncoder>

#include <cerrno>
#include <memory>
#include <unordered_map>

namespace {

constexpr int lastNumberedCandidate = 10000;
// Another writer may take a free name between the choice and the write; choose again this often.
constexpr int claimAttempts = 8;

bool exists(const QString &path)
{
    return FileOperations::system().exists(path);
}

// One lock per file path, so that two runs appending to one file never interleave their bytes.
class AppendLocks {
public:
    std::shared_ptr<QMutex> lockFor(const QString &path)
    {
        QMutexLocker guard(&m_mutex);
        std::shared_ptr<QMutex> &lock = m_locks[path];
        if (!lock)
            lock = std::make_shared<QMutex>();
        return lock;
    }
    // Forgets the path's lock once nobody else holds it.
    void release(const QString &path, std::shared_ptr<QMutex> &lock)
    {
        QMutexLocker guard(&m_mutex);
        lock.reset();
        const auto it = m_locks.find(path);
        if (it != m_locks.end() && it->second.use_count() == 1)
            m_locks.erase(it);
    }

    static AppendLocks &shared()
    {
        static AppendLocks locks;
        return locks;
    }

private:
    struct Hash {
        size_t operator()(const QString &text) const { return qHash(text); }
    };
    QMutex m_mutex;
    std::unordered_map<QString, std::shared_ptr<QMutex>, Hash> m_locks;
};

// The text as UTF-8, or nothing when it holds what UTF-8 cannot carry (an unpaired surrogate):
// the file must get the text as it is, not a repaired copy.
std::optional<QByteArray> utf8(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

OutputWriteResult written(const QString &path)
{
    return OutputWriteResult{path, std::nullopt};
}

OutputWriteResult failed(const QString &reason)
{
    AppLog::error(AppLog::execution(), "Output file could not be written: %1", reason);
    return OutputWriteResult{std::nullopt, reason};
}

OutputWriteResult notUTF8(const QString &path)
{
    return failed(path + QStringLiteral(": the output holds text that cannot be written as UTF-8."));
}

void makeParentFolder(const QString &path, const QString &anchor)
{
    // A failure here shows up as a failed write.
    (void)FileWriting::makeFolders(FileNames::containingFolder(path), anchor);
}

} // namespace

QString OutputFileWriter::outputBaseFolder(const RunRequest &request,
                                           const std::optional<QString> &defaultOutputDirectory)
{
    for (const InputAsset &input : request.inputs) {
        const QString root = UnicodeText::trimmed(input.metadata.value(chainedRunInputMetadataKey()));
        if (!root.isEmpty())
            return FileNames::containingFolder(root);
    }
    for (const InputAsset &input : request.inputs) {
        if (input.type == InputAssetType::file && input.path && !UnicodeText::trimmed(*input.path).isEmpty())
            return FileNames::containingFolder(*input.path);
    }
    if (defaultOutputDirectory && !UnicodeText::trimmed(*defaultOutputDirectory).isEmpty())
        return UserAccount::expandTilde(*defaultOutputDirectory);
    return QDir::tempPath();
}

QString OutputFileWriter::outputAnchor(const RunRequest &request, const QString &base)
{
    const QString clean = QDir::cleanPath(base);
    for (const InputAsset &input : request.inputs) {
        const QString watched = UnicodeText::trimmed(input.metadata.value(InputAsset::watchedFolderKey()));
        if (watched.isEmpty())
            continue;
        const QString folder = QDir::cleanPath(watched);
        if (clean == folder || clean.startsWith(folder.endsWith(u'/') ? folder : folder + u'/'))
            return folder;
    }
    return clean;
}

OutputFilePlan OutputFileWriter::planOutputFile(const RunRequest &request,
                                                const std::optional<QString> &defaultOutputDirectory)
{
    const QString trimmed = UnicodeText::trimmed(request.prompt.outputFilePath.value_or(QString()));
    if (trimmed.isEmpty())
        return OutputFilePlan::none();
    const QString expanded = UserAccount::expandTilde(trimmed);
    // A path written out in full is the user's place as a whole; a relative one is anchored in the
    // folder it goes below. What is written is where the cleaned path says.
    const bool relative = !expanded.startsWith(QLatin1Char('/'));
    const QString base =
        relative ? QDir::cleanPath(outputBaseFolder(request, defaultOutputDirectory)) : QString();
    const QString target = QDir::cleanPath(relative ? FileNames::join(base, expanded) : expanded);
    const QString anchor = relative ? outputAnchor(request, base) : FileNames::containingFolder(target);
    const OutputFileConflictPolicy policy = request.prompt.outputFileConflictPolicy;
    // Anything at the path counts as there, a folder or a dangling link too.
    if (!exists(target))
        return OutputFilePlan::write(target, policy, target, anchor);
    switch (policy) {
    case OutputFileConflictPolicy::skip:
        return OutputFilePlan::skip(QStringLiteral("Output file already exists: ") + target);
    case OutputFileConflictPolicy::createNew:
        return OutputFilePlan::write(uniqueOutputURL(target), policy, target, anchor);
    case OutputFileConflictPolicy::overwrite:
        return OutputFilePlan::write(target, policy, target, anchor);
    case OutputFileConflictPolicy::append:
        break;
    }
    return OutputFilePlan::append(target, anchor);
}

QString OutputFileWriter::uniqueOutputURL(const QString &target, const QDateTime &now)
{
    const QString folder = FileNames::containingFolder(target);
    const FileNames::Split split = FileNames::splitExtension(UnicodeText::lastPathComponent(target));
    const auto named = [&](const QString &suffix) {
        QString name = split.base + QLatin1Char(' ') + suffix;
        if (!split.extension.isEmpty())
            name += QLatin1Char('.') + split.extension;
        return FileNames::join(folder, name);
    };
    for (int n = 2; n <= lastNumberedCandidate; ++n) {
        const QString candidate = named(QString::number(n));
        if (!exists(candidate))
            return candidate;
    }
    return named(QLocale().toString(now.toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss")));
}

OutputWriteResult OutputFileWriter::writeOutput(const QString &text, const OutputFilePlan &plan)
{
    switch (plan.kind) {
    case OutputFilePlan::Kind::none:
    case OutputFilePlan::Kind::skip:
        return {};
    case OutputFilePlan::Kind::append:
        return appendOutput(text, plan.path, plan.anchor);
    case OutputFilePlan::Kind::write:
        break;
    }

    const std::optional<QByteArray> bytes = utf8(text);
    if (!bytes)
        return notUTF8(plan.path);
    makeParentFolder(plan.path, plan.anchor);
    if (plan.policy == OutputFileConflictPolicy::overwrite) {
        auto replaced = FileWriting::replace(plan.path, *bytes, plan.anchor);
        return replaced ? written(plan.path) : failed(replaced.error().description());
    }

    // The file was absent (or a fresh name was chosen) when the run was planned: claim it without
    // replacing, and let the policy decide when something took the path meanwhile.
    QString path = plan.path;
    for (int attempt = 1;; ++attempt) {
        auto created = FileWriting::createNew(path, *bytes, 0666, plan.anchor);
        if (created)
            return written(path);
        if (created.error().code != EEXIST || attempt == claimAttempts)
            return failed(created.error().description());
        switch (plan.policy) {
        case OutputFileConflictPolicy::skip:
            AppLog::error(AppLog::execution(), "Output file already exists: %1", path);
            return {};
        case OutputFileConflictPolicy::append:
            return appendOutput(text, path, plan.anchor);
        case OutputFileConflictPolicy::createNew:
        case OutputFileConflictPolicy::overwrite:
            path = uniqueOutputURL(plan.target.isEmpty() ? plan.path : plan.target);
            break;
        }
    }
}

OutputWriteResult OutputFileWriter::appendOutput(const QString &text, const QString &path,
                                                 const QString &anchor)
{
    const std::optional<QByteArray> bytes = utf8(text);
    if (!bytes)
        return notUTF8(path);

    AppendLocks &locks = AppendLocks::shared();
    std::shared_ptr<QMutex> lock = locks.lockFor(path);
    OutputWriteResult result;
    {
        QMutexLocker appending(lock.get());
        makeParentFolder(path, anchor);
        for (int attempt = 1;; ++attempt) {
            // The file may come or go between the test and the write: try the other way again.
            const bool present = exists(path);
            auto done = present ? FileWriting::appendToExisting(path, *bytes, anchor)
                                : FileWriting::createNew(path, *bytes, 0666, anchor);
            if (done) {
                result = written(path);
                break;
            }
            const int raced = present ? ENOENT : EEXIST;
            if (done.error().code != raced || attempt == claimAttempts) {
                result = failed(done.error().description());
                break;
            }
        }
    }
    locks.release(path, lock);
    return result;
}
