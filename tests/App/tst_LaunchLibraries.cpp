#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace {

// The string entries of a 64-bit ELF file's dynamic section with the tag `tag`.
QStringList dynamicStrings(const QString &path, Elf64_Sxword tag)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    auto read = [&data](auto &target, qint64 offset) {
        if (offset < 0 || offset + qint64(sizeof target) > data.size())
            return false;
        std::memcpy(&target, data.constData() + offset, sizeof target);
        return true;
    };
    Elf64_Ehdr header;
    if (!read(header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    QStringList found;
    for (int index = 0; index < header.e_shnum; ++index) {
        Elf64_Shdr dynamic;
        Elf64_Shdr strings;
        if (!read(dynamic, qint64(header.e_shoff + index * header.e_shentsize)) ||
            dynamic.sh_type != SHT_DYNAMIC ||
            !read(strings, qint64(header.e_shoff + dynamic.sh_link * header.e_shentsize)))
            continue;
        for (Elf64_Xword at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!read(entry, qint64(dynamic.sh_offset + at)) || entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == tag && qint64(strings.sh_offset + entry.d_un.d_val) < data.size())
                found.append(QString::fromLatin1(data.constData() + strings.sh_offset + entry.d_un.d_val));
        }
    }
    return found;
}

// The libraries the loader maps before main.
QStringList neededLibraries(const QString &path)
{
    return dynamicStrings(path, DT_NEEDED);
}

bool mentions(const QStringList &libraries, const char *prefix)
{
    return std::any_of(libraries.begin(), libraries.end(),
                       [prefix](const QString &name) { return name.startsWith(QLatin1String(prefix)); });
}

} // namespace

// libcurl, Qt Multimedia, libzip and libsecret, with the libraries under them, are opened when first
// used, and the hand-over speaks plain Unix sockets: a launch must not load them before the window
// shows.
class tst_LaunchLibraries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theProgramLeavesLibrariesToFirstUse_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("libcurl") << QByteArray("libcurl");
        QTest::newRow("Qt Multimedia") << QByteArray("libQt6Multimedia");
        QTest::newRow("libzip") << QByteArray("libzip");
        QTest::newRow("Qt Network") << QByteArray("libQt6Network");
        // The launch reads the library key over D-Bus itself; only saving a key loads libsecret.
        QTest::newRow("libsecret") << QByteArray("libsecret");
        QTest::newRow("GIO") << QByteArray("libgio");
        QTest::newRow("GObject") << QByteArray("libgobject");
    }
    void theProgramLeavesLibrariesToFirstUse()
    {
        QFETCH(QByteArray, prefix);
        const QStringList program = neededLibraries(QStringLiteral(VC_APP_BINARY));
        QVERIFY2(mentions(program, "libQt6Widgets.so"), qPrintable(program.join(u' ')));
        QVERIFY2(!mentions(program, prefix.constData()), qPrintable(program.join(u' ')));
    }

    void theSoundModuleBringsQtMultimedia()
    {
        const QStringList sound = neededLibraries(QStringLiteral(VC_SOUND_MODULE));
        QVERIFY2(mentions(sound, "libQt6Multimedia.so"), qPrintable(sound.join(u' ')));
    }

    // An empty or relative entry in the program's library search path is looked up from the working
    // folder: a file named like one of its libraries there would run inside the program.
    void theProgramNeverLooksForLibrariesInTheWorkingFolder()
    {
        const QString program = QStringLiteral(VC_APP_BINARY);
        QVERIFY2(!neededLibraries(program).isEmpty(), qPrintable(program));
        for (const Elf64_Sxword tag : {Elf64_Sxword(DT_RPATH), Elf64_Sxword(DT_RUNPATH)}) {
            for (const QString &searchPath : dynamicStrings(program, tag)) {
                for (const QString &folder : searchPath.split(u':'))
                    QVERIFY2(folder.startsWith(u'/') || folder.startsWith(QLatin1String("$ORIGIN")),
                             qPrintable(QStringLiteral("search path \"%1\"").arg(searchPath)));
            }
        }
    }

    // The program looks for the module where the build tree and the install put it, relative to
    // its own folder; a module anywhere else would leave every launch without sounds.
    void theProgramFindsItsSoundModule()
    {
        const QFileInfo module(QStringLiteral(VC_SOUND_MODULE));
        const QFileInfo expected(QFileInfo(QStringLiteral(VC_APP_BINARY)).path() +
                                 QStringLiteral("/../lib/vellumcraft/vellumcraft-sound.so"));
        QVERIFY2(expected.exists(), qPrintable(expected.filePath()));
        QCOMPARE(expected.canonicalFilePath(), module.canonicalFilePath());
    }
};

QTEST_GUILESS_MAIN(tst_LaunchLibraries)
#include "tst_LaunchLibraries.moc"
