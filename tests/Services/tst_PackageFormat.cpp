/*
 * Pins down the project package format from the outside: the text that is written, the text that
 * is accepted, and the wording of refusals. Most checks start from a valid fixture document,
 * encode it, alter one thing in the JSON and decode the result, so a failure can be put down to
 * that one change. The naming, path and display rules are tables instead: a slot ending in _data
 * fills rows, and the slot of the same name runs once for each row. Failures are compared by key
 * or by their full text, which makes the messages part of what is fixed here. No state passes from
 * one slot to another.
 */
#include "PackageFixtures.h"
#include "Services/Packages/PackageError.h"
#include "Services/Packages/ProjectPackageManifest.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Utilities/ShownText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace PackageFixtures;
namespace Service = ProjectPackageService;

namespace {

// Parses the text, lets the callback edit the top-level object in place, and serialises it again.
// The result carries QJsonDocument's own formatting, so it is meant for feeding a decoder and not
// for checks on the written layout. Text that is not a JSON object would reach the callback as an
// empty object.
QByteArray withChanges(const QByteArray &json, const std::function<void(QJsonObject &)> &change)
{
    QJsonObject object = QJsonDocument::fromJson(json).object();
    change(object);
    return QJsonDocument(object).toJson();
}

// Maps success to an empty string, so one comparison covers both outcomes: a row expecting no
// failure compares against an empty text, any other row against the full message.
QString failureText(const Expected<void, PackageError> &result)
{
    return result ? QString() : result.error().description();
}

} // namespace

// QTest finds the slots through the meta-object, so a new test has to be a private slot. A data
// slot is tied to its test by name alone, and renaming one without the other breaks the pairing.
class tst_PackageFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void documentsRoundTrip()
    {
        const ProjectPackageDocument document = validDocument();
        const auto decoded = ProjectPackageDocument::decode(document.encode());
        // The message argument can be evaluated even when the check passes, so error() is read
        // only when decoding has failed. A failed check returns from the slot, which is why the
        // dereference that follows needs no guard.
        QVERIFY2(decoded, qPrintable(decoded ? QString() : decoded.error().description()));
        QCOMPARE(*decoded, document);

        ProjectPackageManifest manifest;
        manifest.exportedAt = date(3);
        // The second project has an empty name. It has to come back as an empty name, which is
        // different from a name key that is absent: manifestNeedsEveryKey expects that to be
        // refused.
        manifest.projects = {{id(1), QStringLiteral("A / B"), QStringLiteral("projects/A-B-x/project.json")},
                             {id(2), QString(), QStringLiteral("projects/project-y/project.json")}};
        const auto decodedManifest = ProjectPackageManifest::decode(manifest.encode());
        QVERIFY(decodedManifest);
        QCOMPARE(*decodedManifest, manifest);
    }

    // What the written text guarantees to other readers: indented, keys sorted at every depth, "/"
    // escaped, whole-second UTC dates, upper-case ids, absent optionals left out.
    void writtenTextFollowsTheFormat()
    {
        ProjectPackageDocument document = validDocument();
        // Gives the document one absent optional. The key list for the attachment and the searches
        // for "null" and "checksum" further down depend on it.
        document.attachments.first().checksum.reset();
        const QByteArray text = document.encode();

        // The opening bytes fix the indent at two spaces per level, with each array element
        // starting on a line of its own.
        QVERIFY(text.startsWith("{\n  \"aiProfiles\": [\n    {\n      \"backend\": "));
        QStringList topKeys;
        // Exactly two spaces before the quote select top-level keys, since deeper keys are
        // indented further. The multiline option is needed for ^ to match at each line start and
        // not just at the start of the text.
        QRegularExpression topKey(QStringLiteral("^  \"(\\w+)\":"), QRegularExpression::MultilineOption);
        for (auto it = topKey.globalMatch(QString::fromUtf8(text)); it.hasNext();)
            topKeys.append(it.next().captured(1));
        QCOMPARE(topKeys, QStringList({"aiProfiles", "attachments", "exportedAt", "project", "prompts",
                                       "schemaVersion", "snippets", "triggers"}));
        // Cuts from the key to the first "]" after it. This holds while no string inside the
        // attachments contains that character; a fixture value with a bracket would end the slice
        // early.
        const qsizetype attachmentStart = text.indexOf("\"attachments\"");
        const QByteArray attachment =
            text.mid(attachmentStart, text.indexOf("]", attachmentStart) - attachmentStart);
        QStringList attachmentKeys;
        // Six spaces is the depth of a key in an array element: two for the array's key, four for
        // the object's brace, six for its keys.
        QRegularExpression innerKey(QStringLiteral("^      \"(\\w+)\":"),
                                    QRegularExpression::MultilineOption);
        for (auto it = innerKey.globalMatch(QString::fromUtf8(attachment)); it.hasNext();)
            attachmentKeys.append(it.next().captured(1));
        QCOMPARE(attachmentKeys, QStringList({"contentType", "createdAt", "displayName", "id", "originalPath",
                                              "promptID", "relativePath", "sizeBytes"}));

        QVERIFY(text.contains("\"schemaVersion\": 4"));
        QVERIFY(text.contains("\"exportedAt\": \"2026-03-02T09:30:00Z\""));
        QVERIFY(text.contains("\"artifactFolderPath\": \"\\/home\\/user\\/Reports\""));
        QVERIFY(text.contains("\"id\": \"3F2504E0-4F89-11D3-9A0C-000000000001\""));
        // Searches the whole text, values included, so a fixture string containing "null" or
        // "checksum" would fail these checks as well.
        QVERIFY(!text.contains("null"));
        QVERIFY(!text.contains("checksum"));
        QVERIFY(!text.contains("\"/")); // every "/" in a string is escaped
        // Looks for the first two groups of a lower-case id. Upper-case ids escape the pattern
        // only through their letters, such as the F and E in 3F2504E0; an id whose first twelve
        // digits were all 0-9 would match despite being correct. Dates do not match, as they lack
        // a run of eight digits.
        QVERIFY(!QString::fromUtf8(text).contains(
            QRegularExpression(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-"))));
    }

    // Absent and null are treated alike: a version becomes 1, an array becomes empty, an optional
    // field stays unset.
    void readerAcceptsOlderAndLooserDocuments()
    {
        const QByteArray full = validDocument().encode();
        // Missing version and arrays.
        const auto bare = ProjectPackageDocument::decode(withChanges(full, [](QJsonObject &o) {
            // The keys left in place include "project" and "prompts", which have no fallback:
            // removing either is a refusal in readerRefusesBrokenDocuments.
            for (const char *key : {"schemaVersion", "triggers", "aiProfiles", "snippets", "attachments"})
                o.remove(QLatin1String(key));
        }));
        QVERIFY(bare);
        QCOMPARE(bare->schemaVersion, 1);
        QVERIFY(bare->triggers.isEmpty() && bare->aiProfiles.isEmpty() && bare->snippets.isEmpty() &&
                bare->attachments.isEmpty());
        // Shows that the rest of the document was still read, and that the result is not just a
        // default-built value.
        QCOMPARE(bare->prompts.size(), 2);
        // Null arrays and version, lower-case ids, attachment without its optional keys.
        const auto loose = ProjectPackageDocument::decode(withChanges(full, [](QJsonObject &o) {
            o.insert(QStringLiteral("schemaVersion"), QJsonValue::Null);
            o.insert(QStringLiteral("triggers"), QJsonValue::Null);
            // toObject() and toArray() return copies, so each edited level has to be inserted back
            // into its parent. For the attachment that means the object into the array and then
            // the array into the document; without either step the edit would be lost and the test
            // would pass on unchanged input.
            QJsonObject project = o.value(QStringLiteral("project")).toObject();
            project.insert(QStringLiteral("id"), project.value(QStringLiteral("id")).toString().toLower());
            o.insert(QStringLiteral("project"), project);
            QJsonArray attachments = o.value(QStringLiteral("attachments")).toArray();
            QJsonObject attachment = attachments.at(0).toObject();
            attachment.remove(QStringLiteral("originalPath"));
            attachment.remove(QStringLiteral("contentType"));
            // Null here, while the two keys above are removed, so both ways of leaving out an
            // optional are covered by one attachment.
            attachment.insert(QStringLiteral("checksum"), QJsonValue::Null);
            attachments.replace(0, attachment);
            o.insert(QStringLiteral("attachments"), attachments);
        }));
        QVERIFY2(loose, qPrintable(loose ? QString() : loose.error().description()));
        QCOMPARE(loose->schemaVersion, 1);
        QVERIFY(loose->triggers.isEmpty());
        // The id was lowered in the text, so equality shows that letter case does not matter when
        // reading, although writing uses upper case.
        QCOMPARE(loose->project.id, id(1));
        QVERIFY(!loose->attachments.first().originalPath && !loose->attachments.first().contentType &&
                !loose->attachments.first().checksum);
    }

    // Each row pairs a broken text with the key the error must name. Nested places are written as
    // a path with zero-based indexes, such as attachments[0].sizeBytes. The key is empty when the
    // text as a whole is at fault and no single key can be named.
    void readerRefusesBrokenDocuments_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        const QByteArray full = validDocument().encode();
        const auto change = [&](const std::function<void(QJsonObject &)> &f) { return withChanges(full, f); };
        QTest::newRow("no prompts") << change([](QJsonObject &o) { o.remove(QStringLiteral("prompts")); })
                                    << "prompts";
        QTest::newRow("no project") << change([](QJsonObject &o) { o.remove(QStringLiteral("project")); })
                                    << "project";
        // Half a second is enough for a refusal: the reader does not round or cut a date to whole
        // seconds.
        QTest::newRow("fractional seconds") << change([](QJsonObject &o) {
            o.insert(QStringLiteral("exportedAt"), "2026-03-02T09:30:00.5Z");
        }) << "exportedAt";
        // Looser reading stops at absent and null. A version of another type is not converted, so
        // "4" is refused where 4 is accepted, and 4.5 is not truncated to 4.
        QTest::newRow("version as text")
            << change([](QJsonObject &o) { o.insert(QStringLiteral("schemaVersion"), "4"); })
            << "schemaVersion";
        QTest::newRow("fractional version")
            << change([](QJsonObject &o) { o.insert(QStringLiteral("schemaVersion"), 4.5); })
            << "schemaVersion";
        QTest::newRow("attachment without size") << change([](QJsonObject &o) {
            QJsonArray attachments = o.value(QStringLiteral("attachments")).toArray();
            QJsonObject attachment = attachments.at(0).toObject();
            attachment.remove(QStringLiteral("sizeBytes"));
            attachments.replace(0, attachment);
            o.insert(QStringLiteral("attachments"), attachments);
        }) << "attachments[0].sizeBytes";
        QTest::newRow("prompt of the wrong type")
            << change([](QJsonObject &o) { o.insert(QStringLiteral("prompts"), QJsonArray{1}); })
            << "prompts[0]";
        QTest::newRow("not an object") << QByteArray("[1]") << QString();
        QTest::newRow("not JSON") << QByteArray("{\"schemaVersion\": 4,") << QString();
    }

    void readerRefusesBrokenDocuments()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        const auto decoded = ProjectPackageDocument::decode(json);
        // Has to come before error() is read, which has a value only when decoding failed.
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().key, key);
    }

    void manifestNeedsEveryKey()
    {
        ProjectPackageManifest manifest;
        manifest.exportedAt = date(3);
        manifest.projects = {{id(1), QStringLiteral("A"), QStringLiteral("projects/A/project.json")}};
        const QByteArray full = manifest.encode();
        // Stricter than the project document, where an absent schemaVersion is read as 1: a
        // manifest has no fallback for any of its three top-level keys.
        for (const char *key : {"schemaVersion", "exportedAt", "projects"}) {
            const auto decoded = ProjectPackageManifest::decode(
                withChanges(full, [&](QJsonObject &o) { o.remove(QLatin1String(key)); }));
            QVERIFY(!decoded);
            QCOMPARE(decoded.error().key, QLatin1String(key));
        }
        // The same strictness inside a list entry. Id and path are present, so the name is the one
        // key left to blame.
        const auto withoutName = ProjectPackageManifest::decode(withChanges(full, [](QJsonObject &o) {
            o.insert(QStringLiteral("projects"),
                     QJsonArray{
                         QJsonObject{{"id", UuidText::format(id(1))}, {"path", "projects/a/project.json"}}});
        }));
        QVERIFY(!withoutName);
        QCOMPARE(withoutName.error().key, QStringLiteral("projects[0].name"));
    }

    // Letters and digits of any script and underscores stay. A run of anything else becomes one
    // "-", and dashes at the ends are dropped. In "Q3 Report (final)" the space gives one dash,
    // the space and bracket together give one more, and the closing bracket's dash is trimmed,
    // leaving Q3-Report-final. If nothing remains, the name is "project".
    void folderNames_data()
    {
        QTest::addColumn<QString>("projectName");
        QTest::addColumn<QString>("folder");
        QTest::newRow("spaces and brackets") << "Q3 Report (final)"
                                             << "Q3-Report-final";
        QTest::newRow("empty") << ""
                               << "project";
        QTest::newRow("symbols only") << "!!!"
                                      << "project";
        QTest::newRow("runs and ends") << "-a--b-"
                                       << "a-b";
        QTest::newRow("underscores") << "__init__"
                                     << "__init__";
        QTest::newRow("accents") << "Café Menü"
                                 << "Café-Menü";
        // The combining accent is kept as a separate character. It must not be taken for a symbol
        // and replaced, and the name is not composed into a single é either.
        QTest::newRow("decomposed accent") << QStringLiteral("Cafe\u0301") << QStringLiteral("Cafe\u0301");
        QTest::newRow("emoji") << "🚀 Launch"
                               << "Launch";
        // This letter takes two UTF-16 units. Classifying each QChar by itself would see two
        // surrogates instead of a letter and lose it.
        QTest::newRow("letter outside the BMP") << "𝒜 plan"
                                                << "𝒜-plan";
        QTest::newRow("other scripts") << "日本語 / 東京"
                                       << "日本語-東京";
        QTest::newRow("digits of another script") << "٣ items"
                                                  << "٣-items";
        // The leading "../" is one run at the start and is trimmed away, while the inner slash
        // becomes a dash. Neither a separator nor a dot entry survives into the folder name.
        QTest::newRow("slashes and dots") << "../etc/passwd"
                                          << "etc-passwd";
    }

    void folderNames()
    {
        QFETCH(QString, projectName);
        QFETCH(QString, folder);
        QCOMPARE(Service::packageFolderName(projectName), folder);
    }

    // A taken name gets the first free suffix, counting from 2, added to the whole candidate. For
    // a, a, a, a-2: the first stays a, the second becomes a-2, the third finds a-2 taken and
    // becomes a-3. The literal a-2 is then itself taken and becomes a-2-2, not a-3 or a-4.
    void uniqueFolderNames_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("same project twice") << QStringList{"a-1", "a-1"} << QStringList{"a-1", "a-1-2"};
        QTest::newRow("counts up") << QStringList{"a", "a", "a", "a-2"}
                                   << QStringList{"a", "a-2", "a-3", "a-2-2"};
        // An empty candidate turns into "project" before the check for duplicates, so it competes
        // with a real candidate of that name.
        QTest::newRow("empty candidate")
            << QStringList{"", "project", ""} << QStringList{"project", "project-2", "project-3"};
        // Names are compared with letter case, so these two do not collide.
        QTest::newRow("case differs") << QStringList{"A", "a"} << QStringList{"A", "a"};
    }

    void uniqueFolderNames()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, chosen);
        // Shared by all calls of one row. uniqueFolderName has to add its choice to the set, or a
        // later call would hand out the same name again.
        QSet<QString> used;
        QStringList names;
        for (const QString &candidate : candidates)
            names.append(Service::uniqueFolderName(candidate, used));
        QCOMPARE(names, chosen);
        // Equal sizes show that each choice was recorded once: a forgotten entry or a repeated
        // name would leave the set smaller.
        QCOMPARE(used.size(), chosen.size());
    }

    // Refused are the empty name, the two dot entries, both kinds of slash, control characters and
    // unpaired surrogates. Other names pass unchanged; this is a yes-or-no check and does not
    // repair a name.
    void attachmentFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "notes.txt" << true;
        // Only the exact names "." and ".." are refused, so dots at the start of a longer name are
        // fine.
        QTest::newRow("leading dots") << "..a" << true;
        QTest::newRow("one space") << " " << true;
        QTest::newRow("hidden") << ".env" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        // The stored file would be named by the part before the NUL; the record by all of it.
        QTest::newRow("NUL") << QStringLiteral("notes.txt") + QChar(0) + QStringLiteral(".exe") << false;
        QTest::newRow("line break") << "a\nb" << false;
        QTest::newRow("escape") << "a\x1b[31m" << false;
        QTest::newRow("delete") << "a\x7f" << false;
        // U+00A0 is the first character after the C1 controls, which run from U+0080 to U+009F.
        // Together with the "first C1" and "last C1" rows it marks the upper edge of the refused
        // range.
        QTest::newRow("non-breaking space") << "a\u00a0b" << true;
        QTest::newRow("Hebrew letters") << "\u05e9\u05dc\u05d5\u05dd.txt" << true;
        QTest::newRow("next line (C1)") << "a\u0085b" << false;
        QTest::newRow("first C1") << "a\u0080" << false;
        QTest::newRow("last C1") << "a\u009f" << false;
        // Stored as "a?b" and written to disk with U+FFFD: the file would never be found again.
        QTest::newRow("unpaired high surrogate") << QStringLiteral("a") + QChar(0xd800) + u'b' << false;
        QTest::newRow("unpaired low surrogate") << QStringLiteral("a") + QChar(0xdc00) << false;
        // There is no following unit to complete the pair, so a check that looks ahead has to stop
        // at the end of the string and still refuse the name.
        QTest::newRow("high surrogate at the end") << QStringLiteral("a") + QChar(0xd83d) << false;
        // Format characters are how names are spelled, and harmless on disk: whatever shows the
        // name escapes them.
        QTest::newRow("Persian with a non-joiner")
            << "\u06af\u0632\u0627\u0631\u0634\u200c\u0647\u0627.pdf" << true;
        QTest::newRow("soft hyphen") << "Report\u00ad2024.pdf" << true;
        QTest::newRow("left-to-right mark") << "\u200ea.pdf" << true;
        QTest::newRow("Malayalam with a joiner") << "\u0d28\u0d4d\u200d.txt" << true;
        QTest::newRow("right-to-left override") << "notes\u202etxt.exe" << true;
        QTest::newRow("zero-width space") << "no\u200btes.txt" << true;
        QTest::newRow("byte order mark") << QChar(0xfeff) + QStringLiteral("notes.txt") << true;
        QTest::newRow("line separator") << "a\u2028b" << true;
        QTest::newRow("non-character") << "a\ufffeb" << true;
        // Two complete surrogate pairs around a joiner: surrogates are refused only when unpaired.
        QTest::newRow("family emoji") << "\U0001F469\u200d\U0001F467.png" << true;
    }

    void attachmentFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // The refusal names the name, escaped.
        QCOMPARE(failureText(Service::validateAttachmentFileName(name)),
                 accepted ? QString()
                          : QStringLiteral("The attachment name %1 is not safe as a file name.")
                                .arg(ShownText::shortened(name)));
    }

    // An empty root column means that no root is required. The failure column holds the full
    // message, or nothing for an accepted path. "Unsafe" concerns the form of the path,
    // "unexpected" a well-formed path that lies outside the required root.
    void packagePathRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("failure");
        const QString unsafe = QStringLiteral("The package contains an unsafe path: ");
        const QString unexpected = QStringLiteral("The package contains an unexpected path: ");
        QTest::newRow("plain") << "projects/a/project.json"
                               << "projects"
                               << "";
        QTest::newRow("root itself") << "projects"
                                     << "projects"
                                     << "";
        QTest::newRow("root folder entry") << "projects/"
                                           << "projects"
                                           << "";
        // Empty and "." components are tolerated, as they do not change which file the path leads
        // to.
        QTest::newRow("repeated slash and dot") << "projects//a/./project.json"
                                                << "projects"
                                                << "";
        QTest::newRow("no root") << "a/b"
                                 << ""
                                 << "";
        // ".." is refused only as a whole component, so a search for two dots anywhere in the path
        // would be too strict.
        QTest::newRow("dots in a name") << "projects/a..b/..c"
                                        << "projects"
                                        << "";
        QTest::newRow("empty") << ""
                               << "" << unsafe;
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "" << unsafe + "/etc/passwd";
        QTest::newRow("leading backslash") << "\\x"
                                           << "" << unsafe + "\\x";
        QTest::newRow("inner backslash") << "projects/a\\b"
                                         << "projects" << unsafe + "projects/a\\b";
        QTest::newRow("dot dot") << "projects/../evil"
                                 << "projects" << unsafe + "projects/../evil";
        QTest::newRow("trailing dot dot") << "projects/a/.."
                                          << "projects" << unsafe + "projects/a/..";
        // Both rules are broken here. The unsafe form has to be reported, which fixes the order of
        // the two checks.
        QTest::newRow("unsafe before root") << "other/../x"
                                            << "projects" << unsafe + "other/../x";
        QTest::newRow("other root") << "other/a/project.json"
                                    << "projects" << unexpected + "other/a/project.json";
        // The root must equal the whole first component. Comparing the path's beginning with
        // "projects" would let this one through.
        QTest::newRow("prefix only") << "projectsx/a"
                                     << "projects" << unexpected + "projectsx/a";
        QTest::newRow("letter case") << "Projects/a"
                                     << "projects" << unexpected + "Projects/a";
        // The path is shown escaped, never raw.
        QTest::newRow("other root with a break and an override")
            << "other/a\n\u202eb"
            << "projects" << unexpected + "other/a\\n\\u202eb";
    }

    // A text from a package as an alert shows it: escaped, and cut in the middle when long, so
    // that neither a line break nor an override changes what the alert says, and a long name keeps
    // the alert (and its OK button) on the screen.
    void shownTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Q3 Report (final)"
                               << "Q3 Report (final)";
        QTest::newRow("override and break") << "Evil\u202eTROPER\nSecond line"
                                            << "Evil\\u202eTROPER\\nSecond line";
        QTest::newRow("C1 and isolates") << "a\u0085b\u2066c"
                                         << "a\\x85b\\u2066c";
        QTest::newRow("at the length") << QString(120, u'a') << QString(120, u'a');
        // 620 characters are cut to 59 from the start, one ellipsis and 60 from the end, 120 in
        // all. In the row after it 100 line breaks would show as 200 characters. Only 29 whole
        // "\n" escapes fit into the 59 at the start and 30 into the 60 at the end, so the result
        // has 119.
        QTest::newRow("longer") << QString(60, u'a') + QString(500, u'b') + QString(60, u'c')
                                << QString(59, u'a') + QChar(0x2026) + QString(60, u'c');
        // Escapes count as they are shown, and are never split.
        QTest::newRow("long once escaped")
            << QString(100, u'\n')
            << QStringLiteral("\\n").repeated(29) + QChar(0x2026) + QStringLiteral("\\n").repeated(30);
        QTest::newRow("invisible and format characters") << "a\u200bb\u00adc\ufeffd\U000E0041"
                                                         << "a\\u200bb\\xadc\\ufeffd\\U000e0041";
        QTest::newRow("broken surrogate pairs and non-characters")
            << QStringLiteral("a") + QChar(0xd800) + u'b' + QChar(0xdfff) + QStringLiteral("\ufffe")
            << "a\\ud800b\\udfff\\ufffe";
        // Joiners and variation selectors are invisible too, but inside an emoji sequence they
        // belong to the picture and escaping them would break it apart.
        QTest::newRow("emoji sequences stay") << "\U0001F469\u200d\U0001F467 \u2764\ufe0f"
                                              << "\U0001F469\u200d\U0001F467 \u2764\ufe0f";
        QTest::newRow("joined emoji with a skin tone and a selector stay")
            << "\U0001F469\U0001F3FD\u200d\U0001F4BB \u2764\ufe0f\u200d\U0001F525"
            << "\U0001F469\U0001F3FD\u200d\U0001F4BB \u2764\ufe0f\u200d\U0001F525";
        // A joiner elsewhere would hide itself: "a\u200db.txt" must not read "ab.txt".
        QTest::newRow("joiner between letters") << "a\u200db.txt"
                                                << "a\\u200db.txt";
        // The joiner needs a picture on both sides to stay; one neighbour is not enough, and
        // neither is the start or end of the text.
        QTest::newRow("joiner after a picture, before a letter") << "\U0001F469\u200dx"
                                                                 << "\U0001F469\\u200dx";
        QTest::newRow("joiner at either end") << "\u200d\U0001F469\u200d"
                                              << "\\u200d\U0001F469\\u200d";
        const QString emoji = QStringLiteral("\U0001F600");
        // The emoji takes two UTF-16 units. The end has room for 60 but the 59 c's leave just one,
        // so the emoji is dropped whole and the result is 59 + 1 + 59 = 119.
        QTest::newRow("a character outside the BMP is never split")
            << QString(59, u'a') + emoji + QString(300, u'b') + emoji + QString(59, u'c')
            << QString(59, u'a') + QChar(0x2026) + QString(59, u'c');
    }
    void shownTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(Service::shownText(text), shown);
        // The limit applies to the text after escaping, counted in UTF-16 units, because that is
        // what takes up room on screen.
        QVERIFY(Service::shownText(text).size() <= 120);
    }

    void packagePathRule()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        QFETCH(QString, failure);
        // The table cannot hold an absent value, so an empty root stands for one and is turned
        // into nullopt before the call.
        const std::optional<QString> requiredRoot = root.isEmpty() ? std::nullopt : std::optional(root);
        QCOMPARE(failureText(Service::validatePackagePath(path, requiredRoot)), failure);
    }

    // An invalidPackage error is shown as its message alone, while the other three put a fixed
    // sentence in front of the detail.
    void errorDescriptions()
    {
        QCOMPARE(PackageError::missingAttachment("a.txt").description(),
                 QStringLiteral("Attachment file is missing and could not be exported: a.txt"));
        QCOMPARE(PackageError::invalidPackage("Whole message.").description(),
                 QStringLiteral("Whole message."));
        QCOMPARE(PackageError::zipFailed("zip exited with status 12").description(),
                 QStringLiteral("Could not create project package: zip exited with status 12"));
        QCOMPARE(PackageError::unzipFailed("Not a zip archive").description(),
                 QStringLiteral("Could not open project package: Not a zip archive"));
    }

    // Whatever a package operation fails with, and whatever text of the package the error holds
    // (a file error's path, a decoder's key or value, a whole message someone built by hand), the
    // message leaves escaped and bounded: the failure's description is the only way out.
    void everyFailureLeavesEscapedAndBounded()
    {
        // Combines what the message has to neutralise: a direction override, a line break, far
        // more text than fits, and an unpaired surrogate at the very end.
        const QString hostile = QStringLiteral("\u202eTROPER\n") + QString(3000, u'x') + QChar(0xd800);
        const DecodingError unknown = DecodingError::dataCorrupted(
            QStringLiteral("aiProfiles[0].backend"), QStringLiteral("unknown case \"%1\"").arg(hostile));
        // The list holds four different error types, each converted to PackageFailure. A further
        // error type that PackageFailure can carry belongs in here too.
        const QList<PackageFailure> failures{
            PackageError::invalidPackage(QStringLiteral("Raw: ") + hostile),
            PackageError::missingAttachment(hostile),
            PackageError::zipFailed(hostile),
            PackageError::unzipFailed(hostile),
            FileError{QStringLiteral("Could not create /store/") + hostile, ENAMETOOLONG},
            DecodingError::typeMismatch(QStringLiteral("aiProfiles[0].config.") + hostile),
            DecodingError::keyNotFound(hostile),
            unknown,
            DatabaseError::fromCode(1, hostile),
        };
        for (const PackageFailure &failure : failures) {
            const QString shown = failure.description();
            QVERIFY2(shown.size() <= ShownText::messageLength, qPrintable(shown.left(200)));
            // Escaping the message again must change nothing, which shows that no character in
            // need of it is left. This relies on escaped() leaving backslashes alone; if it
            // doubled them, the escapes already present would make the comparison fail.
            QCOMPARE(ShownText::escaped(shown), shown);
            QVERIFY2(!shown.contains(QStringLiteral("\u202eTROPER")), qPrintable(shown.left(200)));
        }
        // A value keeps its own cut inside the message.
        QCOMPARE(unknown.description(),
                 QStringLiteral("The value for the key \"aiProfiles[0].backend\" is not valid: ") +
                     ShownText::shortened(QStringLiteral("unknown case \"%1\"").arg(hostile)));
        // The counterpart to the loop's check for the raw form: the hostile text is still there,
        // spelled out as an escape, and has not been silently removed.
        QVERIFY(PackageFailure(PackageError::missingAttachment(hostile))
                    .description()
                    .contains(u"\\u202eTROPER\\n"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_PackageFormat)
#include "tst_PackageFormat.moc"
