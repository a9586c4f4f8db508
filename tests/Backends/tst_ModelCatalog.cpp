/*
 * Loads model catalogs through ModelCatalogService and checks the lookups per backend, the error
 * logged for a broken file and the search through candidate paths. The catalogs are built as JSON
 * text, written under one temporary folder and handed to a service as a list of paths. Failure
 * cases look at both sides of the outcome, the empty catalog and the messages a LogRecorder
 * caught, so the recorder has to be set up before the service. The last test reads the real
 * resources/models.json from the source tree instead.
 */
#include "Backends/ModelCatalogService.h"

#include "JsonTestText.h"
#include "support/LogRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A catalog with one provider per id given, each with the models given.
QByteArray catalogText(const char *providers)
{
    return JsonTestText::json(providers).toUtf8();
}

// The %3 has no quotes around it, so the words true and false become JSON booleans; quoted, they
// would be strings, and the decoder rejects a wrong type.
const char *const model =
    "{\"id\":\"%1\",\"displayName\":\"M\",\"status\":\"%2\",\"recommended\":false,\"default\":%3}";

QString modelJSON(const QString &id, const QString &status = QStringLiteral("active"), bool isDefault = false)
{
    // One arg() call with three strings fills all the places in a single pass, so a percent sign
    // inside an id is not expanded again. For example ("old", "deprecated", true) yields
    // "id":"old", "status":"deprecated" and "default":true.
    return QString::fromUtf8(model).arg(id, status,
                                        isDefault ? QStringLiteral("true") : QStringLiteral("false"));
}

// Keeps the order of the models, so comparing the result checks the filtering and the order
// together.
QStringList ids(const QList<ModelCatalog::ModelInfo> &models)
{
    QStringList list;
    for (const ModelCatalog::ModelInfo &info : models)
        list.append(info.id);
    return list;
}

} // namespace

class tst_ModelCatalog : public QObject {
    Q_OBJECT

private:
    // Deleted with the test object, so paths returned by the helpers are good for the whole run.
    QTemporaryDir m_folder;
    // Counts across all tests and is not reset. It is raised before use, so the first folder is
    // "1".
    int m_files = 0;

    // Gives each catalog a numbered folder of its own, because they are all called models.json and
    // would otherwise overwrite one another within a test.
    QString writeCatalog(const QByteArray &text)
    {
        const QString folder = m_folder.filePath(QString::number(++m_files));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/models.json");
        // The file is closed when the function returns, which flushes the buffered bytes before a
        // service opens the path.
        QFile file(path);
        // A short write counts as a failure as well as an error. The function returns a value, so
        // QVERIFY, which leaves with a plain return, cannot be used here; qFatal ends the program
        // instead.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Takes the inside of the providers array. An empty string gives a valid catalog without
    // providers.
    QString catalogWith(const QString &providers)
    {
        return writeCatalog(
            (QStringLiteral("{\"version\":\"1\",\"providers\":[") + providers + QStringLiteral("]}"))
                .toUtf8());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void lookupsFilterAndPick()
    {
        // Four models cover the filter and the choice: "old" is deprecated yet marked as default,
        // "shouting" has a capital D in its status and so stays listed, and of the two remaining
        // defaults the first must win.
        const QString claude =
            QStringLiteral("{\"id\":\"claudeCLI\",\"name\":\"C\",\"status\":\"active\",\"models\":[") +
            modelJSON(QStringLiteral("old"), QStringLiteral("deprecated"), true) + u',' +
            modelJSON(QStringLiteral("shouting"), QStringLiteral("Deprecated")) + u',' +
            modelJSON(QStringLiteral("picked"), QStringLiteral("active"), true) + u',' +
            modelJSON(QStringLiteral("later"), QStringLiteral("active"), true) + QStringLiteral("]}");
        // No model here is marked as default, so the first listed one has to serve.
        const QString codex =
            QStringLiteral("{\"id\":\"codexCLI\",\"name\":\"X\",\"status\":\"active\",\"models\":[") +
            modelJSON(QStringLiteral("first")) + u',' + modelJSON(QStringLiteral("second")) +
            QStringLiteral("]}");
        // The one model is deprecated, which leaves nothing to pick even though it is marked as
        // default.
        const QString gemini =
            QStringLiteral("{\"id\":\"geminiCLI\",\"name\":\"G\",\"status\":\"beta\",\"models\":[") +
            modelJSON(QStringLiteral("gone"), QStringLiteral("deprecated"), true) +
            QStringLiteral("],\"servicePresets\":[]}");
        const QString api = QStringLiteral(
            "{\"id\":\"openAICompatibleAPI\",\"name\":\"A\",\"status\":\"active\",\"extra\":1,\"models\":[],"
            "\"servicePresets\":[{\"id\":\"local\",\"name\":\"Local\",\"baseURL\":\"http://localhost:1/v1\","
            "\"endpointPath\":\"chat/completions\",\"modelPlaceholder\":\"m\"}]}");
        const QString duplicate =
            QStringLiteral("{\"id\":\"codexCLI\",\"name\":\"Y\",\"status\":\"active\",\"models\":[") +
            modelJSON(QStringLiteral("ignored")) + QStringLiteral("]}");
        const ModelCatalogService service(
            {catalogWith(claude + u',' + codex + u',' + gemini + u',' + api + u',' + duplicate)});
        QVERIFY(service.catalog());

        QCOMPARE(ids(service.models(AIBackend::claudeCLI)), (QStringList{"shouting", "picked", "later"}));
        // The default comes from the listed models, so a deprecated default never wins.
        QCOMPARE(service.defaultModel(AIBackend::claudeCLI),
                 std::optional<QString>(QStringLiteral("picked")));
        // Two providers with one id: the first in the file.
        QCOMPARE(ids(service.models(AIBackend::codexCLI)), (QStringList{"first", "second"}));
        QCOMPARE(service.provider(AIBackend::codexCLI)->name, QStringLiteral("X"));
        QCOMPARE(service.defaultModel(AIBackend::codexCLI), std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(service.defaultModel(AIBackend::geminiCLI), std::nullopt);
        QCOMPARE(service.defaultModel(AIBackend::openAICompatibleAPI), std::nullopt);
        // A backend the file does not mention gives an empty list and no provider; it is not an
        // error.
        QVERIFY(service.models(AIBackend::opencodeCLI).isEmpty());
        QCOMPARE(service.provider(AIBackend::opencodeCLI), std::nullopt);

        // Claude has no servicePresets key and Gemini has an empty array; both must read as an
        // empty list.
        QVERIFY(service.servicePresets(AIBackend::claudeCLI).isEmpty());
        QVERIFY(service.servicePresets(AIBackend::geminiCLI).isEmpty());
        const QList<ModelCatalog::ServicePreset> presets =
            service.servicePresets(AIBackend::openAICompatibleAPI);
        QCOMPARE(presets.size(), 1);
        QCOMPARE(presets[0].baseURL, QStringLiteral("http://localhost:1/v1"));
        QCOMPARE(presets[0].endpointPath, QStringLiteral("chat/completions"));
    }

    // Qt runs this first and then the test once per row. A row holds the catalog text and the
    // reason expected in the log, with the full path of the offending key.
    void anyWrongValueFailsTheWholeFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        // A valid provider that each row built on it breaks in one place, so the reported reason
        // can come only from that change. The status "s" is accepted, so no row depends on it.
        const QString good = QStringLiteral(
            "{'id':'claudeCLI','name':'C','status':'s','models':[{'id':'m','displayName':'M','status':'s',"
            "'recommended':true,'default':false}]}");
        const auto file = [](const QString &providers) {
            return QStringLiteral("{'version':'1','providers':[") + providers + QStringLiteral("]}");
        };
        // replace() changes the string it is called on, hence the copy of the constant text.
        QTest::newRow("model lacking recommended")
            << file(QString(good).replace(QStringLiteral("'recommended':true,"), QString()))
            << "The data is missing the required key \"providers[0].models[0].recommended\".";
        QTest::newRow("recommended as a number")
            << file(QString(good).replace(QStringLiteral("'recommended':true"),
                                          QStringLiteral("'recommended':1")))
            << "The value for the key \"providers[0].models[0].recommended\" has the wrong type.";
        QTest::newRow("required key null")
            << file(QString(good).replace(QStringLiteral("'name':'C'"), QStringLiteral("'name':null")))
            << "The value for the key \"providers[0].name\" is null.";
        // An optional key may be left out, but when it is present with a wrong type the whole file
        // still fails.
        QTest::newRow("optional description of the wrong type")
            << file(QString(good).replace(QStringLiteral("'default':false"),
                                          QStringLiteral("'default':false,'description':5")))
            << "The value for the key \"providers[0].models[0].description\" has the wrong type.";
        QTest::newRow("presets not an array")
            << file(QString(good).replace(QStringLiteral("'models':"),
                                          QStringLiteral("'servicePresets':{},'models':")))
            << "The value for the key \"providers[0].servicePresets\" has the wrong type.";
        QTest::newRow("preset without endpoint path")
            << file(QString(good).replace(
                   QStringLiteral("'models':"),
                   QStringLiteral("'servicePresets':[{'id':'p','name':'P','baseURL':'u',"
                                  "'modelPlaceholder':'m'}],'models':")))
            << "The data is missing the required key \"providers[0].servicePresets[0].endpointPath\".";
        QTest::newRow("version as a number") << QStringLiteral("{'version':1,'providers':[]}")
                                             << "The value for the key \"version\" has the wrong type.";
        QTest::newRow("providers missing")
            << QStringLiteral("{'version':'1'}") << "The data is missing the required key \"providers\".";
        // The element itself is a string, so the reported path ends at the index, without a key
        // after it.
        QTest::newRow("a provider that is not an object")
            << file(QStringLiteral("'claudeCLI'"))
            << "The value for the key \"providers[0]\" has the wrong type.";
        QTest::newRow("not JSON") << QStringLiteral("version 1") << "illegal value";
    }
    void anyWrongValueFailsTheWholeFile()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        const QString path = writeCatalog(JsonTestText::json(text.toUtf8().constData()).toUtf8());
        // A valid catalog further down the list. If the search went on after the broken file,
        // catalog() would have a value and the test would fail.
        const QString later = catalogWith(QString());
        LogRecorder log;
        const ModelCatalogService service({path, later});
        QCOMPARE(service.catalog(), std::nullopt);
        QVERIFY(service.models(AIBackend::claudeCLI).isEmpty());
        // Comparing the whole list also proves that the error is logged exactly once.
        QCOMPARE(
            log.messages(AppLog::adapters(), AppLog::Level::Error),
            QStringList{QStringLiteral("Failed to load/decode models.json at %1: %2").arg(path, reason)});
    }

    void optionalKeysMayBeNullAndUnknownKeysAreIgnored()
    {
        // Null stands for an absent value in executable, servicePresets and description, while
        // "comment" and "tags" are keys the decoder does not know, one at the top and one inside a
        // model.
        const QByteArray text =
            catalogText("{'version':'2','comment':'x','providers':[{'id':'geminiCLI','name':'G','status':'s',"
                        "'executable':null,"
                        "'cmdTemplate':'gemini "
                        "{prompt}','servicePresets':null,'models':[{'id':'m','displayName':'M','status':'s',"
                        "'recommended':true,'default':true,'description':null,'tags':['x']}]}]}");
        const ModelCatalogService service({writeCatalog(text)});
        QVERIFY(service.catalog());
        QCOMPARE(service.catalog()->version, QStringLiteral("2"));
        // Copied out, so the checks below do not depend on how long the returned optional lives.
        const ModelCatalog::Provider provider = *service.provider(AIBackend::geminiCLI);
        QCOMPARE(provider.executable, std::nullopt);
        QCOMPARE(provider.cmdTemplate, std::optional<QString>(QStringLiteral("gemini {prompt}")));
        // The decoded struct keeps the difference between no list and an empty one; the service's
        // servicePresets() gives an empty list for an absent key.
        QCOMPARE(provider.servicePresets, std::nullopt);
        QCOMPARE(provider.models[0].description, std::nullopt);
        QVERIFY(provider.models[0].recommended && provider.models[0].isDefault);
    }

    void searchTakesTheFirstExistingEntry()
    {
        // Its parent folder is never created, so the path exists in none of the three cases.
        const QString missing = m_folder.filePath(QStringLiteral("nowhere/models.json"));
        const QString good =
            catalogWith(QStringLiteral("{\"id\":\"codexCLI\",\"name\":\"X\",\"status\":\"s\",\"models\":[") +
                        modelJSON(QStringLiteral("found")) + QStringLiteral("]}"));
        {
            // Each block has its own recorder, so messages from one case are not counted in the
            // next.
            LogRecorder log;
            const ModelCatalogService service({missing, good});
            QCOMPARE(service.defaultModel(AIBackend::codexCLI),
                     std::optional<QString>(QStringLiteral("found")));
            // Passing over a missing entry is normal and must leave no log entry at any level.
            QVERIFY(log.entries().isEmpty());
        }
        {
            // A folder of that name ends the search, although a good file comes later.
            const QString folder = m_folder.filePath(QStringLiteral("folder/models.json"));
            QVERIFY(QDir().mkpath(folder));
            LogRecorder log;
            const ModelCatalogService service({missing, folder, good});
            QCOMPARE(service.catalog(), std::nullopt);
            const QStringList errors = log.messages(AppLog::adapters(), AppLog::Level::Error);
            // Checked before errors[0] is read. Only the start of the message is compared, as the
            // rest is the reason for the failed read.
            QCOMPARE(errors.size(), 1);
            QVERIFY2(
                errors[0].startsWith(QStringLiteral("Failed to load/decode models.json at %1: ").arg(folder)),
                qPrintable(errors[0]));
        }
        {
            LogRecorder log;
            const QString other = m_folder.filePath(QStringLiteral("other/models.json"));
            const ModelCatalogService service({missing, other});
            QCOMPARE(service.catalog(), std::nullopt);
            // When nothing is found there is one error, naming the searched paths in the order
            // given.
            QCOMPARE(
                log.messages(AppLog::adapters(), AppLog::Level::Error),
                QStringList{QStringLiteral("models.json not found. Searched: %1, %2").arg(missing, other)});
        }
    }

    void candidatesAreListedOnceInOrder()
    {
        // The working folder belongs to the whole process. It is put back before the comparisons,
        // since a failing QCOMPARE leaves the function at once.
        const QString previous = QDir::currentPath();
        // With the working folder at the program's folder, "models.json" there and beside the
        // program are one file.
        QVERIFY(QDir::setCurrent(QCoreApplication::applicationDirPath()));
        const QStringList candidates = ModelCatalogService::candidateURLs();
        QDir::setCurrent(previous);

        const QString program = QCoreApplication::applicationDirPath();
        // The order is the search order, and the first existing file wins, so moving an entry
        // changes which catalog gets loaded. The ".." parts are expected as written, not resolved.
        const QStringList expected{
            program + QStringLiteral("/../share/vellumcraft/models.json"),
            program + QStringLiteral("/Sources/Cobblestrand/Resources/models.json"),
            program + QStringLiteral("/cobblestrand/cobblestrand/Resources/models.json"),
            program + QStringLiteral("/Resources/models.json"),
            program + QStringLiteral("/models.json"),
            program + QStringLiteral("/../models.json"),
        };
        QCOMPARE(candidates, expected);
        QSet<QString> standardized;
        // cleanPath resolves ".." in the text, so two spellings of one file fall together in the
        // set and make it smaller than the list.
        for (const QString &candidate : candidates)
            standardized.insert(QDir::cleanPath(candidate));
        QCOMPARE(standardized.size(), candidates.size());
    }

    void theShippedCatalogDecodes()
    {
        // VC_SOURCE_DIR must be a string literal defined by the build, as it is joined to the rest
        // at compile time.
        const ModelCatalogService service({QStringLiteral(VC_SOURCE_DIR "/resources/models.json")});
        QVERIFY(service.catalog());
        // Every backend that allCases returns needs a provider with at least one model that is not
        // deprecated, so a new backend needs an entry in the shipped file too.
        for (const AIBackend backend : allCases<AIBackend>()) {
            QVERIFY2(service.defaultModel(backend), qPrintable(rawValue(backend)));
            QVERIFY(!service.models(backend).isEmpty());
        }
        // Changing this default in the shipped file means changing it here.
        QCOMPARE(service.defaultModel(AIBackend::openAICompatibleAPI),
                 std::optional<QString>(QStringLiteral("gpt-4.1-mini")));
        QVERIFY(service.servicePresets(AIBackend::openAICompatibleAPI).size() >= 3);
    }
};

// Creates a QCoreApplication without a GUI, which applicationDirPath() needs.
QTEST_GUILESS_MAIN(tst_ModelCatalog)
#include "tst_ModelCatalog.moc"
