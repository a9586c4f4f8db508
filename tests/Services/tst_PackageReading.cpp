/*
 * Feeds packages to the service that reads them and compares the outcome with the exact text a
 * user would see. The three tests are data-driven: one mutates a known valid document and
 * validates it, one checks bare schema version numbers, and one builds a package folder on disk
 * and loads it. An empty expected message stands for success, so a single comparison covers both
 * outcomes. Several rows plant two faults at once, and the expected message then pins which check
 * runs first.
 */
#include "PackageFixtures.h"
#include "Services/Packages/ProjectPackageManifest.h"
#include "Services/Packages/ProjectPackageService.h"

#include <QTemporaryDir>
#include <QTest>

using namespace PackageFixtures;
namespace Service = ProjectPackageService;

namespace {

using Change = std::function<void(ProjectPackageDocument &)>;
using Setup = std::function<void(const QString &folder)>;

// Starts with a comma because it is appended directly after the version number, both for single
// documents and for manifests.
const QString cannotImport = QStringLiteral(", which this version of Vellumcraft cannot import.");

// Entries differ only in their path. They share id(1) and the name "A", so a row that lists two
// paths also shows that a repeated project ID does not stop loading.
QByteArray manifestText(const QStringList &paths, qint64 version = 1)
{
    ProjectPackageManifest manifest;
    manifest.schemaVersion = version;
    manifest.exportedAt = date(5);
    for (const QString &path : paths)
        manifest.projects.append({id(1), QStringLiteral("A"), path});
    return manifest.encode();
}

// The default of 4 is the highest version that schemaVersions_data() lists as accepted, so rows
// that don't care about versions load normally.
QByteArray documentText(qint64 version = 4)
{
    ProjectPackageDocument document = validDocument();
    document.schemaVersion = version;
    return document.encode();
}

// Creates the parent folders first, since a path such as projects/a/project.json lies two levels
// below the import folder and opening a file for writing does not create folders.
void put(const QString &folder, const QString &path, const QByteArray &bytes)
{
    const QString full = folder + u'/' + path;
    QDir().mkpath(QFileInfo(full).path());
    writeAll(full, bytes);
}

} // namespace

// Lets the two function types travel through QTest's data columns, which store values by meta
// type. The macro specializes a Qt template, so it has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Setup)

class tst_PackageReading : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;

private Q_SLOTS:
    void validation_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("message");
        // A lambda has a type of its own, so each one is wrapped in Change before it is streamed;
        // QTest checks a value's type against that of its column.
        const auto none = [](ProjectPackageDocument &) {};
        QTest::newRow("valid") << Change(none) << "";
        QTest::newRow("prompt of another project") << Change([](ProjectPackageDocument &d) {
            d.prompts[1].projectID = id(2);
            d.aiProfiles.clear(); // the profile check comes after
        }) << "One or more prompts reference a different project.";
        // The first "Prompt" belongs to the message and "Prompt 10" is the prompt's name. The
        // failure is reported for prompts[0], as the row that renames that prompt confirms.
        QTest::newRow("missing default profile")
            << Change([](ProjectPackageDocument &d) { d.aiProfiles.clear(); })
            << "Prompt Prompt 10 references an AI profile that is not in this package.";
        // A prompt in fixed mode with no default profile ID passes: an unset ID is not treated as
        // a missing reference.
        QTest::newRow("profile mode plays no part") << Change([](ProjectPackageDocument &d) {
            d.prompts[1].aiProfileMode = AIProfileMode::fixed;
            d.prompts[1].defaultAIProfileID.reset();
        }) << "";
        QTest::newRow("attachment of an unknown prompt")
            << Change([](ProjectPackageDocument &d) { d.attachments[0].promptID = id(77); })
            << "Attachment notes.txt references a prompt that is not in this package.";
        // Both faults are present and only the reference is reported, so the prompt lookup has to
        // stay ahead of the name check.
        QTest::newRow("unknown prompt before a bad name") << Change([](ProjectPackageDocument &d) {
            d.attachments[0].promptID = id(77);
            d.attachments[0].displayName = QStringLiteral("..");
        }) << "Attachment .. references a prompt that is not in this package.";
        QTest::newRow("unsafe attachment name")
            << Change([](ProjectPackageDocument &d) { d.attachments[0].displayName = QStringLiteral("a/b"); })
            << "The attachment name a/b of the prompt \"Prompt 11\" in the project \"Q3 Report (final)\" is "
               "not "
               "safe as a file name.";
        // QString carries its own length, so the text after the NUL is still part of the name. The
        // message has to show it in full, with the NUL written as \x00, and not stop at notes.txt.
        QTest::newRow("attachment name with a NUL") << Change([](ProjectPackageDocument &d) {
            d.attachments[0].displayName = QStringLiteral("notes.txt") + QChar(0) + QStringLiteral(".exe");
        })
                                                    << "The attachment name notes.txt\\x00.exe of the prompt "
                                                       "\"Prompt 11\" in the project \"Q3 Report "
                                                       "(final)\" is not safe as a file name.";
        // Spelled so in many languages: taken, and shown escaped wherever a name is shown.
        QTest::newRow("attachment name with format characters") << Change([](ProjectPackageDocument &d) {
            // U+00AD is a soft hyphen and U+200C a zero-width non-joiner, which Persian spelling
            // needs. Refusing format characters outright would reject such ordinary names.
            d.attachments[0].displayName =
                QStringLiteral("Report\u00ad2024 \u06af\u0632\u0627\u0631\u0634\u200c\u0647\u0627.pdf");
        }) << "";
        // Names from the package are shown escaped: they can neither break the alert's lines nor
        // reorder the text around them.
        QTest::newRow("prompt name with a line break and an override")
            << Change([](ProjectPackageDocument &d) {
                   d.prompts[0].name = QStringLiteral("Report\n\u202Eexe.txt");
                   // Provokes a failure whose message quotes the prompt name; the escaping of that
                   // name is what the row checks.
                   d.aiProfiles.clear();
               })
            << "Prompt Report\\n\\u202eexe.txt references an AI profile that is not in this package.";
        QTest::newRow("trigger name with isolates") << Change([](ProjectPackageDocument &d) {
            // U+2067 and U+2069 open and close a right-to-left isolate, and U+2028 is a line
            // separator. The unknown prompt ID below makes the message quote this name.
            d.triggers[0].name = QStringLiteral("In\u2067box\u2069\u2028");
            d.triggers[0].promptIDs = {id(99)};
        }) << "Trigger In\\u2067box\\u2069\\u2028 does not reference any prompt in this package.";
        QTest::newRow("attachment path outside attachments") << Change([](ProjectPackageDocument &d) {
            d.attachments[0].relativePath = QStringLiteral("projects/x");
        }) << "The package contains an unexpected path: projects/x";
        // The path begins with attachments/ as required, so a prefix test alone would let it
        // through. The ".." parts make it unsafe, which is reported differently from a wrong
        // folder.
        QTest::newRow("unsafe attachment path") << Change([](ProjectPackageDocument &d) {
            d.attachments[0].relativePath = QStringLiteral("attachments/../../x");
        }) << "The package contains an unsafe path: attachments/../../x";
        QTest::newRow("trigger without a package prompt") << Change([](ProjectPackageDocument &d) {
            d.triggers[0].promptIDs = {id(98), id(99)};
        }) << "Trigger Inbox does not reference any prompt in this package.";
        // Only the promptIDs list decides. It holds just id(99), so the trigger fails even though
        // promptID is set as well.
        QTest::newRow("single prompt id not consulted") << Change([](ProjectPackageDocument &d) {
            d.triggers[0].promptID = id(10);
            d.triggers[0].promptIDs = {id(99)};
        }) << "Trigger Inbox does not reference any prompt in this package.";
        // One known prompt is enough: id(11) carries the trigger, while the foreign id(99) and the
        // repeated id(11) are tolerated.
        QTest::newRow("trigger with repeats and a foreign prompt") << Change([](ProjectPackageDocument &d) {
            d.triggers[0].promptIDs = {id(11), id(99), id(11)};
        }) << "";
        QTest::newRow("upper-case snippet code")
            << Change([](ProjectPackageDocument &d) { d.snippets[0].identifier = QStringLiteral("Tone"); })
            << "Snippet Tone is invalid: Snippet code must be lowercase.";
        QTest::newRow("short snippet code")
            << Change([](ProjectPackageDocument &d) { d.snippets[1].identifier = QStringLiteral("x"); })
            << "Snippet x is invalid: Snippet code must be 2-64 characters.";
        // Harmless data the library holds (the run refuses it when it renders): a backup of it
        // restores.
        QTest::newRow("snippet naming another") << Change([](ProjectPackageDocument &d) {
            d.snippets[1].content = QStringLiteral("Regards, {{snippet:tone}}");
        }) << "";
        QTest::newRow("duplicate snippets")
            << Change([](ProjectPackageDocument &d) { d.snippets[1].identifier = QStringLiteral("tone"); })
            << "The package contains duplicate snippets named tone.";
        // A project without prompts is valid, but attachments and triggers must go too, because
        // they would be left pointing at nothing, as the next two rows show.
        QTest::newRow("empty document") << Change([](ProjectPackageDocument &d) {
            d.prompts.clear();
            d.attachments.clear();
            d.triggers.clear();
        }) << "";
        // The trigger is orphaned here as well, yet the attachment is named, so attachments are
        // checked before triggers.
        QTest::newRow("no prompts, an attachment")
            << Change([](ProjectPackageDocument &d) { d.prompts.clear(); })
            << "Attachment notes.txt references a prompt that is not in this package.";
        QTest::newRow("no prompts, a trigger") << Change([](ProjectPackageDocument &d) {
            d.prompts.clear();
            d.attachments.clear();
        }) << "Trigger Inbox does not reference any prompt in this package.";
    }

    void validation()
    {
        QFETCH(Change, change);
        QFETCH(QString, message);
        // Each row gets a fresh document, so a change cannot leak into the next row.
        ProjectPackageDocument document = validDocument();
        change(document);
        const auto valid = Service::validateDocument(document);
        QCOMPARE(valid ? QString() : valid.error().description(), message);
    }

    void schemaVersions_data()
    {
        QTest::addColumn<qint64>("version");
        QTest::addColumn<bool>("accepted");
        for (qint64 version : {qint64(1), qint64(2), qint64(3), qint64(4)})
            QTest::addRow("%lld", version) << version << true;
        // These lie just outside 1 to 4, below zero, and beyond 32 bits. The last is
        // 1099511627776, and the message must print it whole, so narrowing it to an int on the way
        // would show up.
        for (qint64 version : {qint64(0), qint64(5), qint64(-3), qint64(1) << 40})
            QTest::addRow("%lld", version) << version << false;
    }

    void schemaVersions()
    {
        QFETCH(qint64, version);
        QFETCH(bool, accepted);
        const auto checked = Service::checkSchemaVersion(version);
        QCOMPARE(checked ? QString() : checked.error().description(),
                 accepted ? QString()
                          : QStringLiteral("This package uses schema version ") + QString::number(version) +
                                cannotImport);
    }

    void loading_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("roots"); // relative to the import folder, when loaded
        // The setup lambdas run later, from loading(), when this function has returned. They
        // therefore capture the text by value.
        const QByteArray doc = documentText();
        QTest::newRow("single project")
            << Setup([=](const QString &f) { put(f, "project.json", doc); }) << "" << QStringList{""};
        // The manifest could not be decoded, so success shows that project.json is taken first and
        // the manifest's content does not matter.
        QTest::newRow("single project wins over a manifest") << Setup([=](const QString &f) {
            put(f, "project.json", doc);
            put(f, "manifest.json", "not even JSON");
        }) << "" << QStringList{""};
        // Works on a copy because the captured text is const. The search text has to match the
        // encoder's spacing exactly, otherwise nothing is removed and the row no longer tests a
        // missing version.
        QTest::newRow("version missing") << Setup([=](const QString &f) {
            put(f, "project.json", QByteArray(doc).replace("\"schemaVersion\": 4,", ""));
        }) << "" << QStringList{""};
        QTest::newRow("no root document")
            << Setup([](const QString &) {}) << "The package does not contain project.json or manifest.json."
            << QStringList();
        QTest::newRow("document version 5")
            << Setup([](const QString &f) { put(f, "project.json", documentText(5)); })
            << "This package uses schema version 5" + cannotImport << QStringList();
        // The version is absent here too, but that is accepted, so the error names the missing
        // project instead.
        QTest::newRow("document that does not decode") << Setup([](const QString &f) {
            put(f, "project.json", "{\"exportedAt\": \"2026-03-01T09:30:00Z\"}");
        }) << "The data is missing the required key \"project\"."
                                                       << QStringList();
        // The result follows the manifest's order, b before a, not the alphabet. The doubled slash
        // and the "." step in the second path still lead to projects/a.
        QTest::newRow("manifest with two projects") << Setup([=](const QString &f) {
            put(f, "manifest.json", manifestText({"projects/b/project.json", "projects//a/./project.json"}));
            put(f, "projects/a/project.json", doc);
            put(f, "projects/b/project.json", doc);
        }) << "" << QStringList{"projects/b", "projects/a"};
        // A manifest that lists nothing loads as an empty result, unlike a folder with no root
        // document, which is an error.
        QTest::newRow("empty manifest")
            << Setup([](const QString &f) { put(f, "manifest.json", manifestText({})); }) << ""
            << QStringList();
        // Manifests have a version range of their own: 2 is refused here although a project
        // document of version 2 is accepted.
        QTest::newRow("manifest version 2")
            << Setup([](const QString &f) { put(f, "manifest.json", manifestText({}, 2)); })
            << "This multi-project package uses schema version 2" + cannotImport << QStringList();
        QTest::newRow("repeated manifest path") << Setup([=](const QString &f) {
            put(f, "manifest.json", manifestText({"projects/a/project.json", "projects/a/project.json"}));
            put(f, "projects/a/project.json", doc);
        }) << "The package manifest contains a duplicate project path."
                                                << QStringList();
        QTest::newRow("wrong document name")
            << Setup([](const QString &f) { put(f, "manifest.json", manifestText({"projects/a/b.json"})); })
            << "The package manifest contains an invalid project path." << QStringList();
        QTest::newRow("outside projects") << Setup([](const QString &f) {
            put(f, "manifest.json", manifestText({"other/a/project.json"}));
        }) << "The package contains an unexpected path: other/a/project.json"
                                          << QStringList();
        // The path is refused as written instead of being resolved to a/project.json.
        QTest::newRow("unsafe manifest path") << Setup([](const QString &f) {
            put(f, "manifest.json", manifestText({"projects/../a/project.json"}));
        }) << "The package contains an unsafe path: projects/../a/project.json"
                                              << QStringList();
        // The message quotes the path as the manifest spells it, doubled slash included.
        QTest::newRow("listed document missing") << Setup([](const QString &f) {
            put(f, "manifest.json", manifestText({"projects//gone/project.json"}));
        }) << "The package is missing projects//gone/project.json."
                                                 << QStringList();
        // The first failure discards the documents read before it.
        QTest::newRow("second document fails") << Setup([=](const QString &f) {
            put(f, "manifest.json", manifestText({"projects/a/project.json", "projects/b/project.json"}));
            put(f, "projects/a/project.json", doc);
            put(f, "projects/b/project.json", documentText(0));
        }) << "This package uses schema version 0" + cannotImport
                                               << QStringList();
        // The listing refuses it first; should one get this far, the message names the document,
        // not the import folder.
        QTest::newRow("document that is a folder")
            << Setup([](const QString &f) { QDir().mkpath(f + QStringLiteral("/project.json")); })
            << "Could not read project.json: file to open is a directory" << QStringList();
        // The padding alone equals the limit set in loading(), so the file exceeds it whatever the
        // document's length. Trailing spaces are legal JSON, which leaves size as the only reason
        // to fail.
        QTest::newRow("document beyond the limit")
            << Setup([=](const QString &f) { put(f, "project.json", doc + QByteArray(64 * 1024, ' ')); })
            << "The package is too large to import." << QStringList();
    }

    void loading()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, message);
        QFETCH(QStringList, roots);
        // The rows share one temporary directory, so each takes a subfolder named after its tag.
        // Tags must therefore stay unique and usable as folder names.
        const QString folder =
            m_scratch.filePath(QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(QDir().mkpath(folder));
        setup(folder);
        // A 64 KiB limit keeps the oversized row's file small while leaving room for the ordinary
        // test document.
        const auto loaded = Service::loadPackageDocuments(folder, {.maximumDocumentBytes = 64 * 1024});
        QCOMPARE(loaded ? QString() : loaded.error().description(), message);
        // An expected failure is fully checked by now, and a result that holds an error has no
        // documents to walk through.
        if (!loaded)
            return;
        QStringList loadedRoots;
        for (const ProjectPackageLoadedDocument &document : *loaded) {
            // A document at the top of the package has the relative root ".", which becomes "" to
            // match the column. This strips dots anywhere in the path, so project folders used in
            // the rows must not contain any.
            loadedRoots.append(QDir(folder).relativeFilePath(document.root).replace(u'.', QString()));
            QCOMPARE(document.document.project.id, id(1));
        }
        QCOMPARE(loadedRoots, roots);
    }
};

// Runs the tests with a core application only, so no display is needed. The class is declared in a
// .cpp file, hence the moc output included below it.
QTEST_GUILESS_MAIN(tst_PackageReading)
#include "tst_PackageReading.moc"
