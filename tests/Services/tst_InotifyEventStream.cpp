/*
 * Runs the inotify folder stream on real temporary folders and records what it reports. The stream
 * gets one callback for lists of events and one for problems, both of which append to a Recorder;
 * some tests also set a third, before start(), that counts recoveries. Tests change the disk first
 * and then let Qt's event loop run inside the QTRY macros, so several changes can reach the stream
 * in one reading. To show that something is not reported, a test typically waits for a file
 * written later and then looks for the unwanted path.
 */
#include "Services/Watching/FolderEventStream.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Services/Watching/linux/InotifyEventStream.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace WatchedFolderEventFlags;
using Events = QSet<WatchedFolderEvent>;

namespace {

// Everything one stream told, in order.
struct Recorder {
    // One entry for each call of the event callback, so the size counts deliveries and not events.
    QList<QList<WatchedFolderEventInfo>> lists;
    // Grows in step with problemMessages: the same index in both belongs to one report.
    QList<FolderWatchProblem> problems;
    QStringList problemMessages;

    FolderEventStream::Callback events()
    {
        // Captures this, so the recorder must stay at its address and outlive the stream. Tests
        // declare it before the stream, which is then destroyed first.
        return [this](const QList<WatchedFolderEventInfo> &list) { lists.append(list); };
    }
    FolderEventStream::ProblemCallback problem()
    {
        return [this](FolderWatchProblem kind, const QString &message, const QString &) {
            problems.append(kind);
            problemMessages.append(message);
        };
    }

    // The flags delivered for `path`, OR-ed over every list; 0 when never seen.
    quint32 flags(const QString &path) const
    {
        // A path can come in several lists, say with itemCreated first and itemModified later; the
        // OR gives both flags and hides how the reports were split.
        quint32 all = 0;
        for (const auto &list : lists) {
            for (const WatchedFolderEventInfo &event : list) {
                if (event.path == path)
                    all |= event.flags;
            }
        }
        return all;
    }
    // An event whose flags are 0 counts as not seen.
    bool saw(const QString &path) const { return flags(path) != 0; }
    qsizetype eventCount() const
    {
        // A path reported in two lists counts twice here, while flags() merges it.
        qsizetype count = 0;
        for (const auto &list : lists)
            count += list.size();
        return count;
    }
};

bool write(const QString &path, const QByteArray &content = "data")
{
    // Opening truncates a file that exists. The file is closed on return, so the kernel has queued
    // the change by the time the caller goes on.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Called once a marker written last has arrived. The kernel queues a watch instance's events in
// the order they happen and the streams read them in that order, so whatever happened before the
// marker has arrived with it or before it; this lets a read still due run, so nothing is missed.
void settle()
{
    // Handles what is due now and does not wait, so it proves an absence only after a marker was
    // seen.
    QCoreApplication::processEvents();
}

} // namespace

class tst_InotifyEventStream : public QObject {
    Q_OBJECT

    std::unique_ptr<FolderEventStream> open(const QString &path, bool recursive, Recorder &recorder)
    {
        // A failed start gives null. Tests that count recoveries call m_factory themselves,
        // because their recovery callback has to be in place before start().
        auto stream = m_factory(path, recursive, recorder.events(), recorder.problem());
        if (!stream->start())
            return nullptr;
        return stream;
    }

    FolderEventStreamFactory m_factory = systemFolderEventStreamFactory();

private Q_SLOTS:
    void nothingStartsWithoutAFolder()
    {
        QTemporaryDir dir;
        Recorder recorder;
        // A folder missing from the beginning is told by start() returning false; the problem
        // callback stays silent.
        QVERIFY(!open(dir.filePath(QStringLiteral("missing")), true, recorder));
        QVERIFY(recorder.problems.isEmpty());
    }

    void fileWrittenWithinTheWindowArrivesOnceAsAdded()
    {
        QTemporaryDir dir;
        Recorder recorder;
        auto stream = open(dir.path(), true, recorder);
        QVERIFY(stream);
        const QString path = dir.filePath(QStringLiteral("new.txt"));
        // Both writes happen before the event loop runs, so they fall in one window and merge into
        // a single entry with both flags.
        QVERIFY(write(path));
        QVERIFY(write(path, "more"));
        QTRY_COMPARE(recorder.lists.size(), 1);
        QCOMPARE(recorder.lists.first(), QList<WatchedFolderEventInfo>({{path, itemCreated | itemModified}}));
        // Created and modified together classify as added alone, so a new file does not count as a
        // change as well.
        QCOMPARE(WatchedFolderService::classifyEvent(path, recorder.flags(path)),
                 Events{WatchedFolderEvent::fileAdded});
    }

    void renameAndDeleteInsideTheFolder()
    {
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("old.txt"));
        const QString renamed = dir.filePath(QStringLiteral("new.txt"));
        const QString doomed = dir.filePath(QStringLiteral("doomed.txt"));
        // Made before the stream opens, so their creation is not among the events counted below.
        QVERIFY(write(old) && write(doomed));
        Recorder recorder;
        auto stream = open(dir.path(), false, recorder);
        QVERIFY(stream);
        QVERIFY(QFile::rename(old, renamed));
        QVERIFY(QFile::remove(doomed));
        // Two events for the rename, one under each name, and one for the deletion.
        QTRY_COMPARE(recorder.eventCount(), 3);
        QCOMPARE(recorder.flags(old), itemRenamed);
        QCOMPARE(recorder.flags(renamed), itemRenamed);
        QCOMPARE(recorder.flags(doomed), itemRemoved);
        // Both names carry the same flag. What differs is the disk: old.txt is gone and new.txt
        // exists, so the first classifies as deleted and the second as added.
        QCOMPARE(WatchedFolderService::classifyEvent(old, itemRenamed),
                 Events{WatchedFolderEvent::fileDeleted});
        QCOMPARE(WatchedFolderService::classifyEvent(renamed, itemRenamed),
                 Events{WatchedFolderEvent::fileAdded});
    }

    void nonRecursiveStreamSeesOnlyItsOwnEntries()
    {
        QTemporaryDir dir;
        // One subfolder exists before the stream and another is made after it opens; a flat stream
        // has to enter neither.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        Recorder recorder;
        auto stream = open(dir.path(), false, recorder);
        QVERIFY(stream);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("later")));
        QVERIFY(write(dir.filePath(QStringLiteral("sub/inner.txt"))));
        QVERIFY(write(dir.filePath(QStringLiteral("later/inner.txt"))));
        // The marker: it is written last, so once it arrives, events for the inner files would
        // have arrived too.
        QVERIFY(write(dir.filePath(QStringLiteral("top.txt"))));
        QTRY_VERIFY(recorder.saw(dir.filePath(QStringLiteral("top.txt"))));
        settle();
        // Folders are entries too, and are reported like files.
        QCOMPARE(recorder.flags(dir.filePath(QStringLiteral("later"))), itemCreated);
        QVERIFY(!recorder.saw(dir.filePath(QStringLiteral("sub/inner.txt"))));
        QVERIFY(!recorder.saw(dir.filePath(QStringLiteral("later/inner.txt"))));
    }

    void recursiveStreamFollowsFoldersThatAppear()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("existing/deep")));
        // A tree filled before it is moved in: its entries were written before any watch existed.
        QVERIFY(QDir(outside.path()).mkpath(QStringLiteral("tree/a/b")));
        QVERIFY(write(outside.filePath(QStringLiteral("tree/one.txt"))));
        QVERIFY(write(outside.filePath(QStringLiteral("tree/a/b/two.txt"))));
        Recorder recorder;
        auto stream = open(dir.path(), true, recorder);
        QVERIFY(stream);

        QVERIFY(write(dir.filePath(QStringLiteral("existing/deep/x.txt"))));
        // Both folders and the file in them are made before the stream reads anything, so no watch
        // was on them in time. y.txt has to be found by listing the new folders.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("made/now")));
        QVERIFY(write(dir.filePath(QStringLiteral("made/now/y.txt"))));
        // A rename into the watched folder gives one event, for tree itself; the kernel tells
        // nothing about the files below it.
        QVERIFY(
            QDir().rename(outside.filePath(QStringLiteral("tree")), dir.filePath(QStringLiteral("tree"))));
        // The tree came last, so the files written earlier are checked below without waiting.
        QTRY_VERIFY(recorder.saw(dir.filePath(QStringLiteral("tree/a/b/two.txt"))));
        QVERIFY(recorder.saw(dir.filePath(QStringLiteral("existing/deep/x.txt"))));
        QVERIFY(recorder.saw(dir.filePath(QStringLiteral("made/now/y.txt"))));
        // The folder keeps the flag of the rename, while the files found inside it are told as
        // created.
        QCOMPARE(recorder.flags(dir.filePath(QStringLiteral("tree"))), itemRenamed);
        QCOMPARE(recorder.flags(dir.filePath(QStringLiteral("tree/one.txt"))), itemCreated);

        // The moved-in tree is watched from now on.
        QVERIFY(write(dir.filePath(QStringLiteral("tree/a/b/three.txt"))));
        QTRY_VERIFY(recorder.saw(dir.filePath(QStringLiteral("tree/a/b/three.txt"))));
    }

    void foldersMovedWithinOrOutKeepTheirPathsRight()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a/inner")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("leaving")));
        Recorder recorder;
        auto stream = open(dir.path(), true, recorder);
        QVERIFY(stream);

        // An inotify watch stays with the folder and not with its name. For the file below to be
        // reported under b/inner, the stored paths of both a and a/inner have to change.
        QVERIFY(QDir().rename(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))));
        QVERIFY(
            QDir().rename(dir.filePath(QStringLiteral("leaving")), outside.filePath(QStringLiteral("left"))));
        // Waits until the move out has been read, so that the writes below meet watches already
        // updated or dropped.
        QTRY_VERIFY(recorder.saw(dir.filePath(QStringLiteral("leaving"))));
        QVERIFY(write(dir.filePath(QStringLiteral("b/inner/x.txt"))));
        // The folder moved out still exists elsewhere; a watch left on it would report this file
        // under the old path.
        QVERIFY(write(outside.filePath(QStringLiteral("left/y.txt"))));
        QTRY_VERIFY(recorder.saw(dir.filePath(QStringLiteral("b/inner/x.txt"))));
        settle();
        QVERIFY(!recorder.saw(dir.filePath(QStringLiteral("a/inner/x.txt"))));
        QVERIFY(!recorder.saw(dir.filePath(QStringLiteral("leaving/y.txt"))));
    }

    void linksToFoldersAreNotFollowed()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        // The link is there before the stream starts, so the first look through the folder already
        // meets it.
        QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("link"))));
        Recorder recorder;
        auto stream = open(dir.path(), true, recorder);
        QVERIFY(stream);
        // Following the link would report this write as link/x.txt.
        QVERIFY(write(outside.filePath(QStringLiteral("x.txt"))));
        QVERIFY(write(dir.filePath(QStringLiteral("marker.txt"))));
        QTRY_VERIFY(recorder.saw(dir.filePath(QStringLiteral("marker.txt"))));
        settle();
        QVERIFY(!recorder.saw(dir.filePath(QStringLiteral("link/x.txt"))));
    }

    void streamsOnOneFolderStayIndependent()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        Recorder whole;
        Recorder sub;
        Recorder same;
        auto wholeStream = open(dir.path(), true, whole);
        auto subStream = open(dir.filePath(QStringLiteral("sub")), false, sub);
        auto sameStream = open(dir.path(), false, same);
        QVERIFY(wholeStream && subStream && sameStream);

        // Two of the streams watch the same folder. Within one inotify instance a folder has a
        // single watch descriptor, so ending one stream must not end a watch that another still
        // uses.
        wholeStream.reset();
        QVERIFY(write(dir.filePath(QStringLiteral("sub/x.txt"))));
        QVERIFY(write(dir.filePath(QStringLiteral("y.txt"))));
        QTRY_VERIFY(sub.saw(dir.filePath(QStringLiteral("sub/x.txt"))));
        QTRY_VERIFY(same.saw(dir.filePath(QStringLiteral("y.txt"))));
        // The stream was destroyed before the event loop ran, so its callback must not have been
        // called.
        QVERIFY(whole.lists.isEmpty());

        // Ending a stream by stop(), with the object still alive, must leave the stream on sub
        // working too.
        sameStream->stop();
        QVERIFY(write(dir.filePath(QStringLiteral("sub/z.txt"))));
        QTRY_VERIFY(sub.saw(dir.filePath(QStringLiteral("sub/z.txt"))));
        QVERIFY(!same.saw(dir.filePath(QStringLiteral("sub"))));
    }

    // While the folder is gone its nearest existing parent is watched; once the folder is back it
    // is watched again, and what it already holds is reported.
    void removedFolderIsWatchedAgainWhenBack()
    {
        QTemporaryDir root;
        const QString parent = root.filePath(QStringLiteral("parent"));
        const QString folder = parent + QStringLiteral("/watched");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        QVERIFY(write(folder + QStringLiteral("/a.txt")));
        Recorder recorder;
        auto stream = m_factory(folder, true, recorder.events(), recorder.problem());
        int recoveries = 0;
        stream->setRecoveryCallback([&] { ++recoveries; });
        QVERIFY(stream->start());
        // The parent goes as well, so the nearest folder that still exists is root, two levels
        // above the watched one.
        QVERIFY(QDir(parent).removeRecursively());
        QTRY_COMPARE(recorder.problems, QList<FolderWatchProblem>{FolderWatchProblem::folderRemoved});
        QVERIFY(recorder.problemMessages.first().contains(folder));
        // What happened before it went is still told.
        QTRY_VERIFY(recorder.saw(folder + QStringLiteral("/a.txt")));

        // The parent first, then the folder with a file already in it, then a file written later.
        QVERIFY(QDir().mkdir(parent));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
        QVERIFY(write(folder + QStringLiteral("/inner/b.txt")));
        // The folder comes back in two steps, the parent first, yet this counts as one recovery.
        QTRY_COMPARE(recoveries, 1);
        QTRY_VERIFY(recorder.saw(folder + QStringLiteral("/inner/b.txt")));
        QVERIFY(write(folder + QStringLiteral("/inner/c.txt")));
        QTRY_VERIFY(recorder.saw(folder + QStringLiteral("/inner/c.txt")));

        // A rename inside the tree names where the file went.
        QVERIFY(QFile::rename(folder + QStringLiteral("/inner/c.txt"), folder + QStringLiteral("/d.txt")));
        QTRY_VERIFY(recorder.saw(folder + QStringLiteral("/d.txt")));
        QString renamedTo;
        // The event under the old name carries the new path in renamedTo. Other events for c.txt,
        // such as its creation, leave that field empty and are passed over.
        for (const auto &list : std::as_const(recorder.lists)) {
            for (const WatchedFolderEventInfo &event : list) {
                if (event.path == folder + QStringLiteral("/inner/c.txt") && !event.renamedTo.isEmpty())
                    renamedTo = event.renamedTo;
            }
        }
        QCOMPARE(renamedTo, folder + QStringLiteral("/d.txt"));
        // Coming back adds no problem: the removal stays the one report.
        QCOMPARE(recorder.problems.size(), 1);
    }

    void swappedFolderReportsOnlyFilesAddedAfterwards_data()
    {
        QTest::addColumn<bool>("recursive");
        QTest::newRow("flat") << false;
        QTest::newRow("recursive") << true;
    }

    // The configured folder swapped for a link to a folder that holds files, then for a folder
    // moved in with a file, renamed away and back, deleted and made again: only files added at the
    // configured path after each step are new, never what a folder held when it came.
    void swappedFolderReportsOnlyFilesAddedAfterwards()
    {
        QFETCH(bool, recursive);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("watched"));
        const QString other = root.filePath(QStringLiteral("other"));
        const QString spare = root.filePath(QStringLiteral("spare"));
        QVERIFY(QDir().mkdir(folder) && QDir().mkdir(other) && QDir().mkdir(spare));
        // This file and those written to other and spare below exist before the stream starts;
        // none of them may show up as added.
        QVERIFY(write(folder + QStringLiteral("/pre.txt")));
        for (const char *name : {"f901", "f902", "f903"})
            QVERIFY(write(other + u'/' + QLatin1String(name)));
        QVERIFY(write(spare + QStringLiteral("/old.txt")));

        Recorder recorder;
        auto stream = m_factory(folder, recursive, recorder.events(), recorder.problem());
        int recoveries = 0;
        stream->setRecoveryCallback([&] { ++recoveries; });
        QVERIFY(stream->start());

        // Each step changes the folder, waits until the stream has seen the change where that
        // matters, then adds a file to the configured folder (when `added` is set).
        struct Step {
            const char *what;
            std::function<bool()> change;
            std::function<bool()> ready;
            // Empty for a step that adds nothing to be reported; a stray report from it is then
            // caught by the next step that does add a file.
            QString added;
        };
        const auto problemCount = [&](FolderWatchProblem kind) { return recorder.problems.count(kind); };
        // A step builds on the disk left by the one before, so the order is fixed. Removals count
        // 1 for the link, 2 for the rename away and 3 for the deletion. Recoveries count 1 for the
        // folder moved in, 2 for the rename back and 3 for the folder made again.
        const QList<Step> steps{
            {"ordinary folder", [] { return true; }, [] { return true; }, QStringLiteral("a.txt")},
            {"folder replaced by a link to a folder with files",
             [&] {
                 return QDir().rename(folder, root.filePath(QStringLiteral("away"))) &&
                        QFile::link(other, folder);
             },
             [&] { return problemCount(FolderWatchProblem::folderRemoved) == 1; }, QString()},
            {"file added through the link", [&] { return write(other + QStringLiteral("/f904")); },
             [] { return true; }, QString()},
            {"link replaced by a folder moved in with a file",
             [&] { return QFile::remove(folder) && QDir().rename(spare, folder); },
             [&] { return recoveries == 1; }, QStringLiteral("b.txt")},
            {"folder renamed away and back",
             [&] {
                 const QString aside = root.filePath(QStringLiteral("aside"));
                 // Both renames are done before the stream reads either. The folder is back at its
                 // path by then, and this still counts as one removal and one recovery.
                 return QDir().rename(folder, aside) && QDir().rename(aside, folder);
             },
             [&] { return recoveries == 2; }, QStringLiteral("c.txt")},
            {"folder deleted", [&] { return QDir(folder).removeRecursively(); },
             [&] { return problemCount(FolderWatchProblem::folderRemoved) == 3; }, QString()},
            // Made while its parent is watched: a file written at once, before the stream has
            // seen the folder, is new all the same.
            {"folder made again", [&] { return QDir().mkdir(folder); }, [] { return true; },
             QStringLiteral("d.txt")},
        };

        QStringList expected;
        for (const Step &step : steps) {
            QVERIFY2(step.change(), step.what);
            // Polled with the event loop running, so the file is added after the stream has taken
            // in the change. Where ready() is true at once, the file is written before the stream
            // has read anything.
            QTRY_VERIFY2(step.ready(), step.what);
            if (step.added.isEmpty())
                continue;
            const QString path = folder + u'/' + step.added;
            QVERIFY2(write(path), step.what);
            QTRY_VERIFY2(recorder.saw(path), step.what);
            expected.append(path);
            // Every file reported as added, once per report.
            QStringList added;
            // Goes through the whole history again, so an old file reported in an earlier step, or
            // a new one told twice, breaks the comparison. At the step that adds c.txt the list
            // has to be a.txt, b.txt, c.txt, in that order.
            for (const auto &list : std::as_const(recorder.lists)) {
                for (const WatchedFolderEventInfo &event : list) {
                    if (WatchedFolderService::classifyEvent(event.path, event.flags)
                            .contains(WatchedFolderEvent::fileAdded))
                        added.append(event.path);
                }
            }
            QCOMPARE(added, expected);
        }
        QCOMPARE(recoveries, 3);
        QCOMPARE(problemCount(FolderWatchProblem::folderIsLink), 1);
        // The position of the first folderIsLink report is also the position of its message.
        const QString linkMessage =
            recorder.problemMessages.at(recorder.problems.indexOf(FolderWatchProblem::folderIsLink));
        QVERIFY2(linkMessage.contains(folder) && linkMessage.contains(other), qPrintable(linkMessage));
    }

    void pathNamingAnotherFolderIsWatchedInstead_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("folder above renamed") << false;
        QTest::newRow("configured link pointed elsewhere") << true;
    }

    // Nothing tells the watched folder's own watch that a folder above it was renamed, or that the
    // configured link points elsewhere now. The next change in the old folder shows that the path
    // names another folder: that change is not told under the path, and the folder the path names
    // now is watched, without its files being new.
    void pathNamingAnotherFolderIsWatchedInstead()
    {
        QFETCH(bool, throughLink);
        QTemporaryDir root;
        const QString first = root.filePath(QStringLiteral("first/inbox"));
        const QString second = root.filePath(QStringLiteral("second/inbox"));
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
        // Lies in the folder that the configured path comes to name later, and must not be told as
        // new then.
        QVERIFY(write(second + QStringLiteral("/old.txt")));
        // A link configured from the start is followed, unlike a link that takes the folder's
        // place while it is watched.
        const QString configured = throughLink ? root.filePath(QStringLiteral("link")) : first;
        if (throughLink)
            QVERIFY(QFile::link(first, configured));
        Recorder recorder;
        auto stream = m_factory(configured, true, recorder.events(), recorder.problem());
        int recoveries = 0;
        stream->setRecoveryCallback([&] { ++recoveries; });
        QVERIFY(stream->start());
        QVERIFY(write(configured + QStringLiteral("/a.txt")));
        QTRY_VERIFY(recorder.saw(configured + QStringLiteral("/a.txt")));

        QString oldFolder = first;
        if (throughLink) {
            QVERIFY(QFile::remove(configured) && QFile::link(second, configured));
        } else {
            // After both renames first/inbox names what was second/inbox, while the watch still
            // sits on the folder that is now moved/inbox.
            QVERIFY(QDir().rename(root.filePath(QStringLiteral("first")),
                                  root.filePath(QStringLiteral("moved"))));
            QVERIFY(QDir().rename(root.filePath(QStringLiteral("second")),
                                  root.filePath(QStringLiteral("first"))));
            oldFolder = root.filePath(QStringLiteral("moved/inbox"));
        }
        // This write is what wakes the stream: the swap itself gave the watch on the old folder no
        // event.
        QVERIFY(write(oldFolder + QStringLiteral("/x.txt")));
        QTRY_COMPARE(recoveries, 1);
        QCOMPARE(recorder.problems, QList<FolderWatchProblem>{FolderWatchProblem::folderRemoved});
        QVERIFY(write(configured + QStringLiteral("/y.txt")));
        QTRY_VERIFY(recorder.saw(configured + QStringLiteral("/y.txt")));
        // x.txt went to the old folder; told under the configured path, it would name a file that
        // is not there.
        QVERIFY(!recorder.saw(configured + QStringLiteral("/x.txt")));
        QVERIFY(!recorder.saw(configured + QStringLiteral("/old.txt")));
    }

    void folderInTheHomeFolder()
    {
        QTemporaryDir home;
        const QByteArray saved = qgetenv("HOME");
        // HOME points here just while the stream opens. It is put back before the event loop runs,
        // so the tilde has to be resolved by then.
        qputenv("HOME", home.path().toUtf8());
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Inbox")));
        Recorder recorder;
        // The tilde and the closing slash must not show in reported paths: the event is expected
        // under the full home path.
        auto stream = open(QStringLiteral("~/Inbox/"), true, recorder);
        qputenv("HOME", saved);
        QVERIFY(stream);
        QVERIFY(write(home.filePath(QStringLiteral("Inbox/a.txt"))));
        QTRY_VERIFY(recorder.saw(home.filePath(QStringLiteral("Inbox/a.txt"))));
    }

    void overflowIsReportedAndNewFoldersAreWatched()
    {
        QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        QVERIFY(limitFile.open(QIODevice::ReadOnly));
        // Text that is no number gives 0, and the test is then skipped. With a limit of 16384 the
        // loop below writes 16385 files, and since creating a file gives at least one event, the
        // queue has to overflow.
        const int limit = limitFile.readAll().trimmed().toInt();
        if (limit <= 0 || limit > 40'000)
            QSKIP("the kernel's event queue is too large to fill quickly here");

        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("burst")));
        Recorder recorder;
        auto stream = open(dir.path(), true, recorder);
        QVERIFY(stream);
        // Nothing is read while the test writes, so the queue fills; the folder made last is
        // announced after the queue is full, so only the walk after the overflow finds it.
        for (int i = 0; i <= limit; ++i)
            QVERIFY(write(dir.filePath(QStringLiteral("burst/%1").arg(i)), QByteArray()));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("later")));
        QTRY_COMPARE(recorder.problems, QList<FolderWatchProblem>{FolderWatchProblem::queueOverflowed});
        QVERIFY(recorder.problemMessages.first().contains(QStringLiteral("events were dropped")));
        // The event for later was dropped and is not made up for, so the folder stays unreported.
        // The file written into it next arrives because the walk put a watch on it.
        QVERIFY(!recorder.saw(dir.filePath(QStringLiteral("later"))));

        QVERIFY(write(dir.filePath(QStringLiteral("later/after.txt"))));
        QTRY_VERIFY(recorder.saw(dir.filePath(QStringLiteral("later/after.txt"))));
    }
};

QTEST_GUILESS_MAIN(tst_InotifyEventStream)
#include "tst_InotifyEventStream.moc"
