// The log's way to the journal, over a stand-in journal socket, and its file where none answers.
#include "Utilities/AppLog.h"
#include "Utilities/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <map>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Fields = std::map<QByteArray, QByteArray>;

// A unix datagram socket bound where the journal's would be, as journald reads it.
class StandInJournal {
public:
    explicit StandInJournal(const QString &path) : m_path(QFile::encodeName(path))
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~StandInJournal() { stop(); }
    bool isBound() const { return m_bound; }
    void stop()
    {
        if (m_fd < 0)
            return;
        ::close(m_fd);
        ::unlink(m_path.constData());
        m_fd = -1;
    }

    // The next record's fields, in either of the protocol's forms; none after 5 s.
    std::optional<Fields> receive()
    {
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, 5000) != 1)
            return std::nullopt;
        QByteArray datagram(256 * 1024, '\0');
        const ssize_t size = ::recv(m_fd, datagram.data(), size_t(datagram.size()), 0);
        if (size < 0)
            return std::nullopt;
        datagram.truncate(size);
        Fields fields;
        qsizetype at = 0;
        while (at < datagram.size()) {
            const qsizetype end = datagram.indexOf('\n', at);
            if (end < 0)
                return std::nullopt;
            const QByteArray line = datagram.mid(at, end - at);
            if (const qsizetype equals = line.indexOf('='); equals >= 0) {
                fields[line.left(equals)] = line.mid(equals + 1);
                at = end + 1;
                continue;
            }
            quint64 length = 0;
            for (int i = 7; i >= 0; --i)
                length = (length << 8) | quint8(datagram.at(end + 1 + i));
            fields[line] = datagram.mid(end + 9, qsizetype(length));
            at = end + 9 + qsizetype(length) + 1;
        }
        return fields;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_bound = false;
};

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

unsigned modeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? unsigned(status.st_mode & 07777) : 0;
}

} // namespace

class tst_SystemLog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    SystemLog::Options options(qint64 cap = 1024 * 1024) const
    {
        SystemLog::Options result;
        result.journalSocket = m_dir.filePath(QStringLiteral("journal.socket"));
        result.folder = m_dir.filePath(QStringLiteral("state/Vellumcraft"));
        result.fileCap = cap;
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationDomain(QStringLiteral("vellumcraft.app"));
        QCoreApplication::setApplicationName(QStringLiteral("Vellumcraft"));
        QVERIFY(m_dir.isValid());
    }
    void cleanup()
    {
        SystemLog::install(nullptr);
        QDir(m_dir.filePath(QStringLiteral("state"))).removeRecursively();
    }

    void recordsReachTheJournalWithTheirFields_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("priority");
        QTest::newRow("default") << int(AppLog::Level::Default) << QByteArray("6");
        QTest::newRow("error") << int(AppLog::Level::Error) << QByteArray("4");
        QTest::newRow("fault") << int(AppLog::Level::Fault) << QByteArray("2");
    }
    void recordsReachTheJournalWithTheirFields()
    {
        QFETCH(int, level);
        QFETCH(QByteArray, priority);
        StandInJournal journal(options().journalSocket);
        QVERIFY(journal.isBound());
        SystemLog::install(std::make_unique<SystemLog>(options()));

        AppLog::log(AppLog::shell(), AppLog::Level(level), "Opened %1", QStringLiteral("café"));
        const auto fields = journal.receive();
        QVERIFY(fields);
        QCOMPARE(fields->at("MESSAGE"), QByteArray("Opened café"));
        QCOMPARE(fields->at("PRIORITY"), priority);
        QCOMPARE(fields->at("SYSLOG_IDENTIFIER"), QByteArray("vellumcraft"));
        QCOMPARE(fields->at("QT_CATEGORY"), QByteArray("app.vellumcraft.Vellumcraft.shell"));
        QCOMPARE(fields->size(), size_t(4));
        // The journal answered: no file of our own.
        QVERIFY(!QFileInfo::exists(options().folder));
    }

    void aMessageOfSeveralLinesArrivesWhole()
    {
        // Qt's own messages are not escaped: the protocol's binary form carries them.
        StandInJournal journal(options().journalSocket);
        QVERIFY(journal.isBound());
        SystemLog::install(std::make_unique<SystemLog>(options()));
        qWarning("first line\nPRIORITY=0\nsecond=line");
        const auto fields = journal.receive();
        QVERIFY(fields);
        QCOMPARE(fields->at("MESSAGE"), QByteArray("first line\nPRIORITY=0\nsecond=line"));
        QCOMPARE(fields->at("PRIORITY"), QByteArray("4"));
        QCOMPARE(fields->at("QT_CATEGORY"), QByteArray("default"));
    }

    void withoutAJournalTheFileRotatesAtItsCap()
    {
        constexpr qint64 cap = 2000;
        SystemLog::install(std::make_unique<SystemLog>(options(cap)));
        const QString file = QDir(options().folder).filePath(QStringLiteral("Vellumcraft.log"));
        for (int i = 0; i < 60; ++i)
            AppLog::info(AppLog::storage(), "Record %1 %2", QString::number(i),
                         QString(40, QLatin1Char('x')));
        AppLog::error(AppLog::storage(), "Last one:\n%1", QStringLiteral("forged\nline"));

        const QStringList current = linesOf(file);
        const QStringList earlier = linesOf(file + QStringLiteral(".1"));
        QVERIFY(QFileInfo(file).size() <= cap);
        QVERIFY(QFileInfo(file + QStringLiteral(".1")).size() <= cap);
        QVERIFY(QFileInfo(file + QStringLiteral(".1")).size() > cap - 200);
        // Two files only; the oldest records went, the newest are kept in order.
        QCOMPARE(QDir(options().folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
        QVERIFY(!current.isEmpty() && !earlier.isEmpty());
        QVERIFY(earlier.last().endsWith(
            QStringLiteral("Record %1 %2").arg(59 - current.size() + 1).arg(QString(40, QLatin1Char('x')))));
        // One record, one line, its level and category in it.
        QVERIFY2(current.last().endsWith(QStringLiteral(
                     " warning app.vellumcraft.Vellumcraft.storage: Last one:\\nforged\\nline")),
                 qPrintable(current.last()));
        // The user's alone.
        QCOMPARE(modeOf(file), 0600u);
        QCOMPARE(modeOf(options().folder), 0700u);
    }

    // Whatever writes a record (our log with its escaped arguments, Qt itself), a key in it reaches
    // neither the journal nor the file.
    void keysInRecordsAreRedacted()
    {
        StandInJournal journal(options().journalSocket);
        QVERIFY(journal.isBound());
        SystemLog::install(std::make_unique<SystemLog>(options()));
        AppLog::error(
            AppLog::execution(), "Tool said: %1",
            QStringLiteral("denied\nsk-ant-api03-Abcdef0123456789 for MISTRAL_API_KEY=q8Wm2Lr5Tz9X"));
        qWarning("GET https://deploy:Up4ss-w0rd-x@git.example.invalid/?key=Qk9x7Lm2Pz3");
        const auto ours = journal.receive();
        const auto qts = journal.receive();
        QVERIFY(ours && qts);
        QCOMPARE(ours->at("MESSAGE"),
                 QByteArray("Tool said: denied\\n[redacted] for MISTRAL_API_KEY=[redacted]"));
        QCOMPARE(qts->at("MESSAGE"),
                 QByteArray("GET https://deploy:[redacted]@git.example.invalid/?key=[redacted]"));

        journal.stop();
        qWarning("x-api-key: hk5f0c2e9a7b1d8c");
        const QStringList lines = linesOf(QDir(options().folder).filePath(QStringLiteral("Vellumcraft.log")));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(QStringLiteral("x-api-key: [redacted]")), qPrintable(lines.first()));
    }

    void aJournalThatGoesAwayLeavesTheRecordsInTheFile()
    {
        StandInJournal journal(options().journalSocket);
        QVERIFY(journal.isBound());
        SystemLog::install(std::make_unique<SystemLog>(options()));
        AppLog::info(AppLog::shell(), "While it listens");
        QVERIFY(journal.receive());
        journal.stop();
        AppLog::info(AppLog::shell(), "After it went");
        const QStringList lines = linesOf(QDir(options().folder).filePath(QStringLiteral("Vellumcraft.log")));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QStringLiteral("After it went")));
    }
};

QTEST_GUILESS_MAIN(tst_SystemLog)
#include "tst_SystemLog.moc"
