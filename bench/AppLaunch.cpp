/*
 * Brings up a private X display, session bus and keyring, fills a large library once, then
 * launches a program on that display and times what the X server reports of it. prepareLaunches()
 * must come first, since its session gives this process the bus through which the library's key is
 * found. A Launch then watches the root window before it starts the child. Its waiting methods
 * drain one X event queue through note(), which records the first map and the first paint for all
 * of them. The ping measurement therefore needs an earlier wait that saw the map.
 */
#include "AppLaunch.h"

#include "Models/Project.h"
#include "Models/Prompt.h"
#include "SampleRuns.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/RunRecord.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QThread>

#include <poll.h>
#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench {

namespace {

// Where prepared homes are kept between runs, and the preload; set by bench/CMakeLists.txt.
QString cacheFolder()
{
    return QStringLiteral(VC_BENCH_CACHE);
}

QString derivationCounter()
{
    return QStringLiteral(VC_BENCH_COUNTER);
}

// The two requests and the event of the X DAMAGE extension this launcher uses, as the protocol
// lays them out (the extension's xcb library is not needed for so little).
xcb_extension_t damageExtension = {"DAMAGE", 0};

// Goes to the server byte for byte, so the order and sizes of the fields are the protocol's: 1 + 1
// + 2 + 4 + 4 = 12 bytes, with no gaps for the compiler to fill.
struct DamageQueryVersion {
    uint8_t majorOpcode = 0;
    uint8_t minorOpcode = 0;
    uint16_t length = 0;
    uint32_t clientMajor = 1;
    uint32_t clientMinor = 1;
};

struct DamageCreate {
    uint8_t majorOpcode = 0;
    uint8_t minorOpcode = 1;
    uint16_t length = 0;
    uint32_t damage = 0;
    uint32_t drawable = 0;
    uint8_t level = 0; // RawRectangles: an event per drawing
    // Brings the request to 16 bytes, a multiple of the four that X requests are measured in.
    uint8_t pad[3] = {0, 0, 0};
};

// Sends one extension request (xcb fills in the opcode and the length); its sequence number.
template <class Request>
unsigned int sendDamageRequest(xcb_connection_t *connection, Request &request, bool reply)
{
    xcb_protocol_request_t protocol{};
    protocol.count = 2;
    protocol.ext = &damageExtension;
    protocol.opcode = request.minorOpcode;
    // xcb must know whether a reply will follow, or it would match later replies to the wrong
    // requests.
    protocol.isvoid = reply ? 0 : 1;
    // xcb_send_request() may use the two entries before the vector it is given, so the request
    // starts at parts[2] and the first two stay free.
    iovec parts[4]{};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(Request);
    parts[3].iov_base = nullptr;
    // The bytes missing to a multiple of four: a 13-byte request would need 3, while the 12 and 16
    // bytes sent here need 0.
    parts[3].iov_len = -parts[2].iov_len & 3;
    // Checked, so an error comes back to the caller that waits for this request and does not land
    // in the event queue.
    return xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

// Waits in steps of at most 100 ms for a whole line. A complete line already buffered is returned
// even when the process has ended; otherwise the end of the process or the timeout gives false and
// leaves `line` as it was.
bool readLine(QProcess &process, QByteArray &line, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine()) {
        if (clock.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(100);
    }
    // The line break must go, as callers build the display name and the bus address from this
    // text.
    line = process.readLine().trimmed();
    return true;
}

// Opens the library of `home` as the application does (its key from the session's keyring, made
// when there is none) and fills it with `promptCount` prompts in 20 projects and `runCount` finished
// runs of them, unless a earlier run did so already. False when it could not.
bool prepareLibrary(const Home &home, int promptCount, int runCount)
{
    // The marker holds the two counts, such as "10000 100000", so changing either constant leads
    // to a new fill.
    const QString marker = home.root + QStringLiteral("/prepared");
    const QByteArray wanted = QByteArray::number(promptCount) + ' ' + QByteArray::number(runCount);
    // Points this process at the home's data folder, the same one Launch gives the child; it has
    // to be set before the database is opened.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.data()));
    {
        QFile stamp(marker);
        // A matching marker is not enough: the library must also open now, which fails if the
        // keyring no longer holds its key. The database opened for this test is closed again at
        // once.
        if (stamp.open(QIODevice::ReadOnly) && stamp.readAll() == wanted && AppDatabase::open())
            return true;
    }
    // Takes the marker away with the library, so a fill that breaks off half-way is started afresh
    // by the next run.
    QDir(home.root).removeRecursively();
    QDir().mkpath(home.data());
    auto database = AppDatabase::open();
    if (!database)
        return false;
    const std::shared_ptr<DatabasePool> &pool = (*database)->pool();
    // A fixed seed gives the same texts in each fill; only the ids differ.
    QRandomGenerator random(11);
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    // Kept outside the write, because the runs below refer to these prompts by id and name.
    std::vector<Prompt> prompts;
    auto filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        std::vector<Project> projects;
        for (int i = 0; i < 20; ++i) {
            Project project;
            project.id = QUuid::createUuid();
            project.name = QStringLiteral("Project %1").arg(i + 1);
            project.iconEmoji = QStringLiteral("\U0001F4C1");
            project.createdAt = start;
            project.updatedAt = start;
            if (auto saved = RecordOperations::insert(db, ProjectRecord(project)); !saved)
                return saved;
            projects.push_back(project);
        }
        for (int i = 0; i < promptCount; ++i) {
            Prompt prompt;
            prompt.id = QUuid::createUuid();
            // Deals the prompts out in turn: prompt 45 goes to index 5, which is "Project 6".
            prompt.projectID = projects[size_t(i) % projects.size()].id;
            prompt.name = sentence(random, 3) + QStringLiteral(" %1").arg(i);
            prompt.chainCode = QStringLiteral("prompt-%1").arg(i);
            prompt.isCodeLocked = true;
            prompt.description = sentence(random, 8);
            prompt.promptText = sentence(random, 150) + QStringLiteral(" {{VAR:topic}}");
            // With 10,000 prompts this pins 20 of them, and as 500 is a multiple of 20 they all
            // fall in the first project.
            prompt.isPinned = i % 500 == 0;
            // One minute apart, so creation times are distinct and follow the index.
            prompt.createdAt = start.addSecs(i * 60);
            prompt.updatedAt = prompt.createdAt;
            if (auto saved = RecordOperations::insert(db, PromptRecord(prompt)); !saved)
                return saved;
            prompts.push_back(prompt);
        }
        return {};
    });
    if (!filled)
        return false;
    // In batches, so the log is copied into the file as it goes.
    constexpr int batch = 5000;
    // 100,000 runs make 20 writes. The last batch is cut to what is left: 12,000 runs would go as
    // 5,000, 5,000 and 2,000.
    for (int first = 0; first < runCount; first += batch) {
        filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            for (int i = first; i < std::min(runCount, first + batch); ++i) {
                // Run 10,003 of a library with 10,000 prompts belongs to prompt 3, so the large
                // library has ten runs per prompt. There must be at least one prompt when there
                // are runs.
                const Prompt &source = prompts[size_t(i) % prompts.size()];
                Run run = finishedRun(i, start);
                run.promptID = source.id;
                run.promptSnapshot = sentence(random, 40);
                run.promptNameSnapshot = source.name;
                run.output = sentence(random, 80);
                if (auto saved = RecordOperations::insert(db, RunRecord(run)); !saved)
                    return saved;
            }
            return {};
        });
        if (!filled)
            return false;
    }
    // Lets go of the database before the marker is written, so the marker only ever stands beside
    // a finished fill.
    database->reset();
    QFile stamp(marker);
    return stamp.open(QIODevice::WriteOnly) && stamp.write(wanted) == wanted.size();
}

} // namespace

QString applicationProgram()
{
    // The built-in path applies only when the variable is unset; a variable set to nothing yields
    // an empty path.
    return qEnvironmentVariable("VC_BENCH_APP", QStringLiteral(VC_BENCH_APP));
}

QString bareWindowProgram()
{
    return QStringLiteral(VC_BENCH_BARE);
}

Home keptHome(const char *name)
{
    return Home{cacheFolder() + QLatin1Char('/') + QLatin1String(name)};
}

std::unique_ptr<DesktopSession> prepareLaunches(const char *benchmark)
{
    // The names main() gives the application: the data folder and the keyring item follow from them.
    QCoreApplication::setOrganizationName(QStringLiteral("Vellumcraft"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vellumcraft.app"));
    QCoreApplication::setApplicationName(QStringLiteral("Vellumcraft"));
    // Has to precede prepareLibrary(): the constructor puts the new bus address into this
    // process's environment, where the key lookup finds it.
    auto session = std::make_unique<DesktopSession>(cacheFolder() + QStringLiteral("/keyring"));
    // The constructor reports failure through this field. Returning null destroys the session,
    // which also ends whatever it had started.
    if (session->error) {
        std::fprintf(stderr, "%s: %s\n", benchmark, session->error);
        return nullptr;
    }
    std::printf("preparing the large library (once; kept in %s)\n", qPrintable(cacheFolder()));
    // Shows the message before the long fill even when the output goes to a pipe and is buffered.
    std::fflush(stdout);
    if (!prepareLibrary(keptHome("large"), largeLibraryPrompts, largeLibraryRuns)) {
        std::fprintf(stderr, "%s: the large library could not be prepared\n", benchmark);
        return nullptr;
    }
    // Launch creates the folders of this home again when it is first used.
    QDir(keptHome("empty").root).removeRecursively();
    return session;
}

// ---- DesktopSession -------------------------------------------------------------------------------

DesktopSession::DesktopSession(const QString &keyringHome)
{
    // The three processes start in the order they depend on each other, and the first failure sets
    // `error` and skips the rest. The destructor still runs then and ends those already started.
    QDir().mkpath(keyringHome);
    // With -displayfd the server picks a free display number itself and writes it to its standard
    // output once it is ready, so no number has to be guessed.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-noreset"),
                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray line;
    if (!readLine(m_xvfb, line, 20000)) {
        error = "Xvfb did not start";
        return;
    }
    // A line of "99" becomes the display ":99".
    display = QStringLiteral(":") + QString::fromLatin1(line);

    // Without forking, the daemon stays the process that m_bus holds, so the destructor can end
    // it.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address=1")});
    if (!readLine(m_bus, line, 20000)) {
        error = "dbus-daemon did not start";
        return;
    }
    busAddress = QString::fromLatin1(line);
    // Must happen before anything here asks Qt for the session bus, because Qt opens that
    // connection once and keeps it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", line);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), keyringHome);
    // A runtime folder of its own keeps this keyring's sockets apart from those of the user's
    // desktop.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_keyring.setProcessEnvironment(environment);
    // Puts both output streams together, so the failure message below can print them with one
    // read.
    m_keyring.setProcessChannelMode(QProcess::MergedChannels);
    m_keyring.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    m_keyring.waitForStarted();
    // With --unlock the daemon reads the password from its standard input. It has to be the same
    // in each run, or the keyring files kept from an earlier run would not open.
    m_keyring.write("vellumcraft-throwaway");
    m_keyring.waitForBytesWritten();
    // The end of the input tells the daemon that the password is complete.
    m_keyring.closeWriteChannel();
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("bench-session"));
    QElapsedTimer clock;
    clock.start();
    // A started process is not yet a usable service, so this waits until the secrets name is
    // registered. The interface is null when the bus connection failed, hence the test before its
    // use.
    while (!bus.interface() ||
           !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
        if (clock.elapsed() > 20000 || m_keyring.state() == QProcess::NotRunning) {
            std::fprintf(stderr, "%s\n", m_keyring.readAll().constData());
            error = "the keyring did not come up on the session bus";
            return;
        }
        QThread::msleep(50);
    }
}

DesktopSession::~DesktopSession()
{
    // Ends them in the reverse order of their start, so the keyring goes while its bus is still
    // there. One that ignores the request for 5 seconds is killed.
    for (QProcess *process : {&m_keyring, &m_bus, &m_xvfb}) {
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished(5000);
    }
}

// ---- Launch ------------------------------------------------------------------------------------------

Launch::Launch(const DesktopSession &session, const QString &program, const Home &home,
               const QString &derivationLog)
{
    // The display is watched before the child starts, so that its first map cannot be missed.
    m_x = xcb_connect(qPrintable(session.display), nullptr);
    // Leaves the child unstarted; waitForMap() then reports the connection's error and gives -1.
    if (xcb_connection_has_error(m_x))
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    // Maps of top-level windows, and the pongs the child sends to the root window.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // This request is only queued. The replies awaited in atom() send it off and, as the server
    // works in order, show that it has taken effect before the child starts.
    xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
    m_protocols = atom("WM_PROTOCOLS");
    m_ping = atom("_NET_WM_PING");
    if (!watchDrawing())
        std::fprintf(stderr, "the display has no DAMAGE extension: first paints are not seen\n");

    for (const QString &folder : {home.data(), home.config(), home.cache()})
        QDir().mkpath(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Together with the platform set below, this keeps the child off a Wayland desktop and on the
    // private display.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), session.display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.busAddress);
    environment.insert(QStringLiteral("HOME"), home.root);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.data());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.config());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.cache());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // The counter is preloaded only when a log is asked for, so other launches run without it.
    if (!derivationLog.isEmpty()) {
        environment.insert(QStringLiteral("LD_PRELOAD"), derivationCounter());
        environment.insert(QStringLiteral("VC_BENCH_DERIVATION_LOG"), derivationLog);
    }
    m_child.setProcessEnvironment(environment);
    m_child.setStandardOutputFile(home.root + QStringLiteral("/launch.log"));
    // Appends, because opening the same file anew would empty it a second time; the line above
    // already starts a fresh log for each launch.
    m_child.setStandardErrorFile(home.root + QStringLiteral("/launch.log"), QIODevice::Append);
    // Started last, so the times include creating the process but not the setup above.
    m_clock.start();
    m_child.start(program, {});
}

Launch::~Launch()
{
    // The child gets 20 seconds to close down by itself before it is killed, and the second wait
    // collects it after that.
    if (m_child.state() != QProcess::NotRunning) {
        m_child.terminate();
        if (!m_child.waitForFinished(20000))
            m_child.kill();
        m_child.waitForFinished(5000);
    }
    // xcb_connect() gives an object to release even when the connection failed.
    if (m_x)
        xcb_disconnect(m_x);
}

// The timeout counts from the child's start, not from this call: with 30,000 ms and a call 10
// seconds after the start, 20 seconds are left.
double Launch::waitForMap(int timeoutMs)
{
    if (!m_x || xcb_connection_has_error(m_x)) {
        std::fprintf(stderr, "no connection to the display (xcb error %d)\n",
                     m_x ? xcb_connection_has_error(m_x) : -1);
        return -1;
    }
    while (m_clock.elapsed() < timeoutMs) {
        // Short waits also cover events that xcb read earlier while awaiting a reply: those sit in
        // its queue and no longer make the socket readable.
        waitForEvent(100);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_x))
            note(event);
        // Tested before the child's state, so a window that mapped counts even if the child has
        // ended since.
        if (m_window)
            return m_mapped;
        if (m_child.state() == QProcess::NotRunning) {
            std::fprintf(stderr, "the child ended before its window mapped (exit status %d, %s)\n",
                         m_child.exitCode(), qPrintable(m_child.errorString()));
            return -1;
        }
    }
    std::fprintf(stderr, "no window mapped within %d ms\n", timeoutMs);
    return -1;
}

double Launch::waitForFirstPaint(int timeoutMs)
{
    // Both waits share one deadline, as both count from the start. Draining the queue for the map
    // may already have noted the paint, and then the loop below is skipped.
    if (waitForMap(timeoutMs) < 0 || !m_damageNotify)
        return -1;
    while (m_painted < 0 && m_clock.elapsed() < timeoutMs) {
        waitForEvent(100);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_x))
            note(event);
        if (m_painted < 0 && m_child.state() == QProcess::NotRunning) {
            std::fprintf(stderr, "the child ended before it painted (exit status %d)\n", m_child.exitCode());
            return -1;
        }
    }
    if (m_painted < 0)
        std::fprintf(stderr, "nothing painted within %d ms\n", timeoutMs);
    return m_painted;
}

double Launch::longestPingGap(int durationMs, int intervalMs)
{
    if (!m_window)
        return -1;
    // The span is tied to the map, so time spent between the map and this call is part of it and
    // counts as time without an answer.
    const double end = m_mapped + durationMs;
    double lastAnswer = m_mapped;
    double longest = 0;
    double nextPing = m_mapped;
    uint32_t serial = 0;
    for (double now = elapsed(); now < end; now = elapsed()) {
        if (now >= nextPing) {
            xcb_client_message_event_t ping{};
            ping.response_type = XCB_CLIENT_MESSAGE;
            ping.format = 32;
            ping.window = m_window;
            ping.type = m_protocols;
            ping.data.data32[0] = m_ping;
            // The ping's timestamp field carries a running number. Answers are not matched to it:
            // any pong ends the current gap.
            ping.data.data32[1] = ++serial;
            ping.data.data32[2] = m_window;
            // With an empty event mask the server delivers the event to the client that created
            // the window, here the child.
            xcb_send_event(m_x, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ping));
            xcb_flush(m_x);
            // Advances from the planned time and not from now, so pings that fell behind are
            // caught up one per turn.
            nextPing += intervalMs;
        }
        // At least 1 ms: a remainder of 0.4 would be cut to 0 and spin, and a negative timeout
        // would make poll() wait without limit.
        waitForEvent(int(std::max(1.0, std::min(nextPing, end) - elapsed())));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_x)) {
            // The top bit marks events sent by a client, as the pongs are, and has to be masked
            // off before comparing.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *pong = reinterpret_cast<xcb_client_message_event_t *>(event);
                // A client answers by sending the ping back with the root as its window, which
                // tells a pong from other messages.
                if (pong->type == m_protocols && pong->data.data32[0] == m_ping && pong->window == m_root) {
                    const double at = elapsed();
                    longest = std::max(longest, at - lastAnswer);
                    lastAnswer = at;
                }
            }
            // Frees the event, so `pong` must not be used after this.
            note(event);
        }
    }
    // Counts the silence up to the end as well. For answers 15 and 40 ms after the map and a span
    // of 50, the gaps are 15, 25 and 10, giving 25; with no answer the result is the whole span.
    return std::max(longest, end - lastAnswer);
}

qint64 Launch::residentKiB() const
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid()));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        // "Rss:    5120 kB" is cut to "5120 kB", and the part before the space gives 5120.
        if (line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void Launch::note(xcb_generic_event_t *event)
{
    // Type 0 is an X error. That is why m_damageNotify, 0 without the extension, is tested for
    // itself below before it is compared with the type.
    const uint8_t type = event->response_type & 0x7f;
    // Override-redirect windows, such as menus and tooltips, bypass window management and do not
    // count as the program's window.
    const bool map =
        type == XCB_MAP_NOTIFY && !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
    // Only the first such map is kept; later windows change neither the ping target nor the start
    // of its span.
    if (map && !m_window) {
        m_window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
        m_mapped = elapsed();
    }
    // Only the child draws on this display; a window draws only once mapped.
    if (m_damageNotify && type == m_damageNotify && m_window && m_painted < 0)
        m_painted = elapsed();
    free(event);
}

// A damage on the root window, made before the child exists: it reports every window's drawing.
bool Launch::watchDrawing()
{
    // This data belongs to xcb's cache and must not be freed, unlike the replies below.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_x, &damageExtension);
    if (!extension || !extension->present)
        return false;
    // The extension expects a client to announce its version before it makes other requests.
    DamageQueryVersion version;
    xcb_generic_error_t *error = nullptr;
    void *answer = xcb_wait_for_reply(m_x, sendDamageRequest(m_x, version, true), &error);
    free(answer);
    if (!answer || error) {
        free(error);
        return false;
    }
    DamageCreate create;
    create.damage = xcb_generate_id(m_x);
    create.drawable = m_root;
    // Checking waits for the server's verdict, so the damage exists by the time the constructor
    // starts the child.
    if (xcb_generic_error_t *failed = xcb_request_check(m_x, {sendDamageRequest(m_x, create, false)})) {
        free(failed);
        return false;
    }
    // Set only after both requests succeeded; until then the 0 keeps note() from looking for
    // paints.
    m_damageNotify = extension->first_event; // DamageNotify is the extension's first event
    return true;
}

// Returns on input, on the timeout or when a signal interrupts it, without saying which, and reads
// nothing. Callers drain the queue and check the clock themselves.
void Launch::waitForEvent(int timeoutMs)
{
    pollfd descriptor{xcb_get_file_descriptor(m_x), POLLIN, 0};
    poll(&descriptor, 1, timeoutMs);
}

xcb_atom_t Launch::atom(const char *name)
{
    // The 0 lets the server create a name it does not know yet, which can happen on a fresh
    // display without a window manager.
    auto *reply = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// ---- Measuring ---------------------------------------------------------------------------------------

void warmUp(const DesktopSession &session, const QString &program, const Home &on)
{
    static QStringList warmed;
    const QString key = program + on.root;
    if (warmed.contains(key))
        return;
    // Noted before the launch, so a warm-up that fails is not tried again in this process.
    warmed.append(key);
    // The temporary lives until the end of this statement, so the child has been ended before the
    // function returns.
    Launch(session, program, on).waitForMap();
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
