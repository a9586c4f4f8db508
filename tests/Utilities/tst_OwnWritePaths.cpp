#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// A source split into its code, with comments removed and string and character literals emptied
// (each keeps its quotes), and the text of its string literals, where SQL that makes files shows.
struct Source {
    QString code;
    QString literals;
};

bool isIdentifierCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Whether the `"` at `quote` opens a raw string: R, u8R, uR, UR or LR right before it, starting a token.
bool opensRawString(const QString &text, qsizetype quote)
{
    if (quote < 1 || text.at(quote - 1) != u'R')
        return false;
    qsizetype start = quote - 1;
    for (const QString &prefix :
         {QStringLiteral("u8"), QStringLiteral("u"), QStringLiteral("U"), QStringLiteral("L")}) {
        if (start >= prefix.size() && text.mid(start - prefix.size(), prefix.size()) == prefix) {
            start -= prefix.size();
            break;
        }
    }
    return start == 0 || !isIdentifierCharacter(text.at(start - 1));
}

// Whether the `'` at `at` separates digits of a number (1'000) rather than opening a character.
bool separatesDigits(const QString &text, qsizetype at)
{
    qsizetype start = at;
    while (start > 0 && (isIdentifierCharacter(text.at(start - 1)) || text.at(start - 1) == u'\'' ||
                         text.at(start - 1) == u'.'))
        --start;
    return start < at && text.at(start).isDigit();
}

// Reads C and C++ as the compiler's first phases do, far enough to tell code from comments and
// literals: line comments (continued by a backslash at the end of the line), block comments,
// string literals with escapes, raw strings with any delimiter, character literals and digit
// separators. Line breaks stay, so that nothing joins across them.
Source split(const QString &text)
{
    Source source;
    QString &code = source.code;
    code.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < size ? text.at(i + 1) : QChar();
        if (c == u'/' && next == u'/') {
            while (i < size && text.at(i) != u'\n') {
                if (text.at(i) == u'\\' && i + 1 < size && text.at(i + 1) == u'\n')
                    ++i;
                ++i;
            }
            continue;
        }
        if (c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? size : end + 2;
            code += QString(text.mid(i, stop - i).count(u'\n'), u'\n');
            code += u' ';
            i = stop;
            continue;
        }
        if (c == u'"' && opensRawString(text, i)) {
            const qsizetype open = text.indexOf(u'(', i + 1);
            const QString closing = u')' + text.mid(i + 1, open - i - 1) + u'"';
            const qsizetype end = open < 0 ? -1 : text.indexOf(closing, open + 1);
            const qsizetype stop = end < 0 ? size : end + closing.size();
            if (open >= 0)
                source.literals += text.mid(open + 1, (end < 0 ? size : end) - open - 1) + u'\n';
            code += QStringLiteral("\"\"");
            code += QString(text.mid(i, stop - i).count(u'\n'), u'\n');
            i = stop;
            continue;
        }
        if (c == u'"' || (c == u'\'' && !separatesDigits(text, i))) {
            qsizetype j = i + 1;
            while (j < size && text.at(j) != c && text.at(j) != u'\n') {
                if (text.at(j) == u'\\')
                    ++j;
                ++j;
            }
            if (c == u'"')
                source.literals += text.mid(i + 1, j - i - 1) + u'\n';
            code += c;
            code += c;
            i = std::min(j + 1, size);
            continue;
        }
        code += c;
        ++i;
    }
    return source;
}

// What makes, moves, links or writes a file, folder or socket, in code. A member call of a type
// the check cannot see (`x.open(mode)`) shows by its write mode or by a name only file types use.
const QRegularExpression &making()
{
    static const QRegularExpression pattern(QStringLiteral(
        // POSIX and C: the calls that make or name something, and the flags that write.
        R"((?<![\w.>])(creat|mkdir|mkdirat|mkfifo|mkfifoat|mknod|mknodat|renameat|renameat2|linkat|)"
        R"(symlink|symlinkat|mkstemp|mkostemp|mkstemps|mkostemps|mkdtemp|mktemp|tmpfile|tmpnam|fopen|)"
        R"(fopen64|freopen)\s*\(|)"
        // Names other code uses too count only as the system's: "::rename(", "std::rename(".
        R"((?:(?<![\w:])|\bstd)::(rename|link)\s*\(|(?<![\w:])::bind\s*\(|)"
        R"(\bO_(CREAT|TMPFILE|WRONLY|RDWR|APPEND|TRUNC)\b|)"
        // Qt.
        R"(\b(QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile|QSettings|QLocalServer|QPdfWriter|)"
        R"(QTextDocumentWriter|QImageWriter)\b|)"
        R"(\b(QIODevice|QIODeviceBase|QFile|QFileDevice|QSaveFile)::(WriteOnly|ReadWrite|Append|Truncate|)"
        R"(NewOnly)\b|)"
        R"(\bQFile::(copy|link|rename|moveToTrash)\b|\bmkpath\s*\(|(\.|->)\s*(mkdir|rename|copy|link)\s*\(|)"
        R"(\bsetStandard(Output|Error)File\b|)"
        // The C++ library.
        R"(\b(ofstream|fstream|wofstream|wfstream|basic_ofstream|basic_fstream|filebuf|basic_filebuf)\b|)"
        R"(\b(create_directory|create_directories|create_hard_link|create_symlink|create_directory_symlink|)"
        R"(copy_file|copy_symlink|resize_file)\s*\(|\b(filesystem|fs)::(copy|rename)\s*\(|)"
        // Libraries: SQLite opens (and makes) databases, libzip archives.
        R"(\bsqlite3_open(_v2|16)?\s*\(|\bZIP_(CREATE|TRUNCATE)\b)"));
    return pattern;
}

// SQL in string literals that makes a database file.
const QRegularExpression &makingSQL()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\bATTACH\s+(DATABASE\b|\?|')|\bVACUUM\s+INTO\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool makesSomething(const QString &text)
{
    const Source source = split(text);
    return source.code.contains(making()) || source.literals.contains(makingSQL());
}

// The only sources that may make or write anything in the file system, each with why what it makes
// is recorded as the application's own write (WrittenFiles), or why no folder watcher sees it.
const QMap<QString, QString> &allowed()
{
    static const QMap<QString, QString> places{
        {QStringLiteral("Utilities/linux/FolderCreation.cpp"), QStringLiteral("the folders; records each")},
        {QStringLiteral("Services/Execution/linux/FileWriting.cpp"),
         QStringLiteral("a run's output and artifact files and their folders; records each")},
        {QStringLiteral("Utilities/WholeFileReplacement.cpp"), QStringLiteral("records what it wrote")},
        {QStringLiteral("Utilities/linux/DescriptorWriting.cpp"), QStringLiteral("records each copy")},
        {QStringLiteral("Utilities/linux/PrivateFileReplacement.cpp"),
         QStringLiteral("records its temporary and the file")},
        {QStringLiteral("Services/Packages/ZipArchiveWriter.cpp"),
         QStringLiteral("a package's hidden archive, recorded by PackageExport")},
        {QStringLiteral("Services/Packages/PackageExport.cpp"),
         QStringLiteral("records the archive's temporary and the package")},
        {QStringLiteral("Utilities/linux/SystemFileOperations.cpp"),
         QStringLiteral("moves what is there already; a moved file keeps what it was recorded by")},
        {QStringLiteral("Utilities/linux/SystemLog.cpp"), QStringLiteral("the log file in the data folder")},
        {QStringLiteral("Utilities/linux/UnfinishedExport.cpp"),
         QStringLiteral("its note in the data folder")},
        {QStringLiteral("Utilities/linux/OwnerOnlyAccess.cpp"),
         QStringLiteral("an empty private file in the data folder")},
        {QStringLiteral("Storage/AppDatabase.cpp"),
         QStringLiteral("a library's index file in the data folder")},
        {QStringLiteral("Storage/Sql/DatabaseConnection.cpp"),
         QStringLiteral("the library's database and SQLite's files beside it, in the data folder")},
        {QStringLiteral("Storage/PlaintextDatabaseConversion.cpp"),
         QStringLiteral("an encrypted copy of an old library beside it, in the data folder")},
        {QStringLiteral("Services/Settings/QSettingsStore.h"),
         QStringLiteral("the user's settings file in the configuration folder")},
        {QStringLiteral("Services/Settings/QSettingsStore.cpp"),
         QStringLiteral("the user's settings file in the configuration folder")},
        {QStringLiteral("Services/Packages/PackageImport.cpp"),
         QStringLiteral("moves a killed import's staged prompt folder within the attachment store in the "
                        "data folder")},
        {QStringLiteral("Services/Packages/linux/ImportFolder.cpp"),
         QStringLiteral("the private import folder in the data folder")},
        {QStringLiteral("Services/Packages/linux/PackageExtraction.cpp"),
         QStringLiteral("a package's files inside the private import folder")},
        {QStringLiteral("Backends/linux/ToolGroupGuard.cpp"),
         QStringLiteral("opens /dev/null for a child's standard streams; makes nothing")},
        {QStringLiteral("Backends/linux/ToolTemporaryFolder.cpp"),
         QStringLiteral("a run's private temporary folder")},
        {QStringLiteral("App/linux/AppInstanceLock.cpp"), QStringLiteral("the lock in the runtime folder")},
        {QStringLiteral("App/linux/HandOverServer.cpp"), QStringLiteral("the socket in the runtime folder")},
        {QStringLiteral("Views/RunInputs/DropFiles.cpp"), QStringLiteral("a buffer in memory")},
    };
    return places;
}

// Every file the compiler may read, headers and included fragments too.
const QStringList &sourcePatterns()
{
    static const QStringList patterns{"*.c",  "*.cc",  "*.cpp", "*.cxx", "*.h",
                                      "*.hh", "*.hpp", "*.hxx", "*.inc", "*.ipp"};
    return patterns;
}

QString contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Everything the application makes where a folder watcher may see it is recorded as its own
// write, so that it never starts a trigger: the sources make or write files and folders only in the
// places listed above, and a new way must join them or say why nobody watches what it makes. The
// check reads text: what it finds is listed in making() and makingSQL(); a call through a pointer
// or a name it does not know, or a child process that writes, it cannot see.
class tst_OwnWritePaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filesAndFoldersAreMadeOnlyInTheKnownPlaces()
    {
        const QString root = QStringLiteral(VC_SOURCE_DIR "/src/");
        QSet<QString> found;
        QDirIterator files(root, sourcePatterns(), QDir::Files, QDirIterator::Subdirectories);
        qsizetype read = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            const QString text = contentsOf(path);
            QVERIFY2(!text.isEmpty(), qPrintable(path));
            ++read;
            if (makesSomething(text))
                found.insert(path.mid(root.size()));
        }
        QVERIFY(read > 100);
        for (const QString &source : std::as_const(found))
            QVERIFY2(allowed().contains(source),
                     qPrintable(source + QStringLiteral(" makes or writes files or folders: go through "
                                                        "FolderCreation or FileWriting")));
        // The list stays true: each place still makes something.
        for (auto place = allowed().cbegin(); place != allowed().cend(); ++place)
            QVERIFY2(found.contains(place.key()), qPrintable(place.key()));
    }

    // A run's output and artifact files have one gate: the output writer and the artifact service
    // ask FileWriting, which never writes through a link, for every file and folder, and FileWriting
    // does not hand the write to a replacement that follows one.
    void runOutputsAndArtifactsPassOneGate()
    {
        const QString root = QStringLiteral(VC_SOURCE_DIR "/src/");
        const QString gate = contentsOf(root + QStringLiteral("Services/Execution/linux/FileWriting.cpp"));
        QVERIFY(!gate.isEmpty());
        const QRegularExpression otherWays(QStringLiteral(
            R"(\b(WholeFileReplacement|PrivateFileReplacement|DescriptorWriting|FolderCreation|QSaveFile)\b|)"
            R"((\.|->)\s*(makeFolder|copyFile|move)\s*\()"));
        for (const char *name :
             {"Services/Execution/OutputFileWriter.cpp", "Services/Execution/RunArtifactService.cpp"}) {
            const QString writer = contentsOf(root + QLatin1String(name));
            QVERIFY2(!writer.isEmpty(), name);
            QVERIFY2(!makesSomething(writer), name);
            const QString code = split(writer).code;
            QVERIFY2(code.contains(QStringLiteral("FileWriting::makeFolders")) &&
                         code.contains(QStringLiteral("FileWriting::createNew")),
                     name);
            QVERIFY2(!code.contains(otherWays), name);
        }
        QVERIFY(!split(gate).code.contains(
            QRegularExpression(QStringLiteral(R"(\b(WholeFileReplacement|QSaveFile)\b)"))));
    }

    void theReaderTellsCodeFromCommentsAndLiterals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("code");
        QTest::newRow("line comment") << "a; // b\nc"
                                      << "a; \nc";
        QTest::newRow("continued line comment") << "a; // b \\\n c\nd"
                                                << "a; \nd";
        QTest::newRow("block comment") << "a /* b\n \" */ c"
                                       << "a \n  c";
        QTest::newRow("string with //") << "f(\"http://x\"); g();"
                                        << "f(\"\"); g();";
        QTest::newRow("escaped quote") << "f(\"a\\\"b // c\"); g();"
                                       << "f(\"\"); g();";
        QTest::newRow("raw string") << "f(R\"x(a)\" // b)x\"); g();"
                                    << "f(R\"\"); g();";
        QTest::newRow("prefixed raw string") << "f(u8R\"(a \"b\" //)\"); g();"
                                             << "f(u8R\"\"); g();";
        QTest::newRow("character") << "c = '\"'; d = '\\''; e();"
                                   << "c = ''; d = ''; e();";
        QTest::newRow("digit separator") << "n = 1'000'000; f(\"a\");"
                                         << "n = 1'000'000; f(\"\");";
        QTest::newRow("identifier ending in R") << "BAR\"x\" y"
                                                << "BAR\"\" y";
    }
    void theReaderTellsCodeFromCommentsAndLiterals()
    {
        QFETCH(QString, source);
        QFETCH(QString, code);
        QCOMPARE(split(source).code, code);
    }

    void thePatternFindsEachWay_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("makes");
        const QList<std::pair<const char *, const char *>> ways{
            {"mkpath", "(void)QDir().mkpath(folder);"},
            {"mkdir", "::mkdir(path, 0700)"},
            {"QDir::mkdir", "QDir(a).mkdir(QStringLiteral(\"b\"))"},
            {"mkdirat", "mkdirat(fd, name, 0700)"},
            {"open O_CREAT", "::open(p, O_WRONLY | O_CREAT, 0600)"},
            {"open for writing", "int fd = open(p, O_WRONLY);"},
            {"openat appending", "openat(dir, p, O_APPEND)"},
            {"creat", "creat(p, 0600)"},
            {"O_TMPFILE", "open(dir, O_TMPFILE | O_RDWR, 0600)"},
            {"QFile write", "file.open(QIODevice::WriteOnly)"},
            {"QFile write, own enum", "file.open(QFile::ReadWrite | QFile::Truncate)"},
            {"QIODeviceBase", "file.open(QIODeviceBase::Append)"},
            {"QSaveFile", "QSaveFile file(path);"},
            {"QTemporaryFile", "QTemporaryFile temporary;"},
            {"QTemporaryDir", "QTemporaryDir folder;"},
            {"QLockFile", "QLockFile lock(path);"},
            {"QSettings", "QSettings settings;"},
            {"QLocalServer", "QLocalServer server;"},
            {"process output file", "process.setStandardOutputFile(path);"},
            {"std::rename", "std::rename(a, b)"},
            {"renameat2", "renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE)"},
            {"QDir rename", "QDir().rename(a, b)"},
            {"QFile::copy", "QFile::copy(a, b)"},
            {"QFile member copy", "file.copy(b)"},
            {"QFile::moveToTrash", "QFile::moveToTrash(a)"},
            {"link", "::link(from, to)"},
            {"linkat", "linkat(dir, a, dir, b, 0)"},
            {"symlink", "symlink(target, place)"},
            {"mkfifo", "mkfifo(path, 0600)"},
            {"mkstemp", "int fd = mkstemp(name);"},
            {"mkdtemp", "mkdtemp(name)"},
            {"tmpfile", "FILE *f = tmpfile();"},
            {"fopen", "FILE *f = fopen(p, \"w\");"},
            {"socket", "::bind(fd, address, size)"},
            {"ofstream", "std::ofstream out(path);"},
            {"fstream", "std::fstream out(path, std::ios::out);"},
            {"filesystem folders", "std::filesystem::create_directories(path);"},
            {"filesystem copy", "fs::copy(a, b);"},
            {"filesystem copy_file", "std::filesystem::copy_file(a, b);"},
            {"filesystem rename", "std::filesystem::rename(a, b);"},
            {"filesystem link", "std::filesystem::create_symlink(a, b);"},
            {"sqlite3_open", "sqlite3_open(path, &db)"},
            {"sqlite3_open_v2", "sqlite3_open_v2(path, &db, flags, nullptr)"},
            {"SQL attach", "db.execute(QStringLiteral(\"ATTACH DATABASE ? AS other\"));"},
            {"SQL vacuum into", "db.execute(\"vacuum into ?\");"},
            {"zip", "zip_open(path, ZIP_CREATE, &error)"},
            {"after a string holding //", "f(\"http://x\"); ::mkdir(p, 0700);"},
            {"after a raw string", "f(R\"(a\n//b)\"); QSaveFile file(p);"},
        };
        for (const auto &[name, code] : ways)
            QTest::newRow(name) << QString::fromUtf8(code) << true;

        const QList<std::pair<const char *, const char *>> others{
            {"in a comment", "// QDir().mkpath(folder)"},
            {"in a block comment", "/* ::mkdir(p, 0700) */"},
            {"in a string", "log(\"QSaveFile failed\");"},
            {"reading", "file.open(QIODevice::ReadOnly)"},
            {"opening to read", "::open(p, O_RDONLY | O_CLOEXEC)"},
            {"names",
             "renameReferences(text); QFileInfo link(path); LaunchArguments::link(arguments); "
             "Store::rename(a); std::bind(f); std::optional<QUuid> link(Link field) const; m_settings; "
             "QSettingsStore store; makeFolder(p)"},
            {"reading a stream", "std::ifstream in(path);"},
            {"SQL words in code", "attach(widget); vacuum();"},
            {"a label that says attach", "button->setText(tr(\"Attach a file\"));"},
        };
        for (const auto &[name, code] : others)
            QTest::newRow(name) << QString::fromUtf8(code) << false;
    }
    void thePatternFindsEachWay()
    {
        QFETCH(QString, code);
        QFETCH(bool, makes);
        QCOMPARE(makesSomething(code), makes);
    }
};

QTEST_GUILESS_MAIN(tst_OwnWritePaths)
#include "tst_OwnWritePaths.moc"
