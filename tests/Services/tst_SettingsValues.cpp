/*
 * Checks how booleans and string lists are turned into bytes in a settings store and back. Reading
 * is strict and forgiving at once: bytes that are missing or do not match the expected form give
 * false or an empty list, not an error. The data-driven tests put raw bytes into an in-memory
 * store and read them through SettingsValues; the round-trip tests write through the setters and
 * also check the bytes that were stored.
 */
#include "Services/Settings/SettingsValues.h"
#include "support/InMemorySettingsStore.h"

#include <QTest>

namespace {
const QString key = QStringLiteral("someKey");
}

class tst_SettingsValues : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boolsReadOnlyTrueOrOne_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("missing") << std::optional<QByteArray>() << false;
        QTest::newRow("true") << std::optional(QByteArray("true")) << true;
        QTest::newRow("1") << std::optional(QByteArray("1")) << true;
        QTest::newRow("false") << std::optional(QByteArray("false")) << false;
        QTest::newRow("0") << std::optional(QByteArray("0")) << false;
        QTest::newRow("capitals") << std::optional(QByteArray("TRUE")) << false;
        // The explicit length of 2 keeps the zero byte, at which a plain C string would end.
        QTest::newRow("garbage") << std::optional(QByteArray("\xff\x00", 2)) << false;
        QTest::newRow("empty") << std::optional(QByteArray()) << false;
    }

    void boolsReadOnlyTrueOrOne()
    {
        QFETCH(std::optional<QByteArray>, stored);
        QFETCH(bool, expected);
        InMemorySettingsStore store;
        // A missing value leaves the store untouched, while the "empty" row presets a key with no
        // bytes, so both cases are covered.
        if (stored)
            store.preset(key, *stored);
        QCOMPARE(SettingsValues::boolValue(store, key), expected);
    }

    void boolsRoundTripAsText()
    {
        InMemorySettingsStore store;
        SettingsValues::setBool(store, key, true);
        QCOMPARE(store.data(key), std::optional(QByteArray("true")));
        QVERIFY(SettingsValues::boolValue(store, key));
        SettingsValues::setBool(store, key, false);
        QCOMPARE(store.data(key), std::optional(QByteArray("false")));
        QVERIFY(!SettingsValues::boolValue(store, key));
    }

    void stringListsReadOnlyArraysOfStrings_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("missing") << std::optional<QByteArray>() << QStringList();
        QTest::newRow("empty array") << std::optional(QByteArray("[]")) << QStringList();
        QTest::newRow("two") << std::optional(QByteArray("[\"a\",\"b c\"]")) << QStringList{"a", "b c"};
        // Only elements that are strings survive, in their order: 1, null and the object drop out
        // and "a" and "b" remain. One wrong element does not void the list.
        QTest::newRow("non-strings dropped")
            << std::optional(QByteArray("[\"a\",1,null,{\"x\":1},\"b\"]")) << QStringList{"a", "b"};
        QTest::newRow("object") << std::optional(QByteArray("{\"a\":\"b\"}")) << QStringList();
        QTest::newRow("bare string") << std::optional(QByteArray("\"a\"")) << QStringList();
        // An array that breaks off gives nothing, not even the complete "a" before the break.
        QTest::newRow("cut short") << std::optional(QByteArray("[\"a\",\"b")) << QStringList();
        QTest::newRow("not json") << std::optional(QByteArray("gettingStarted")) << QStringList();
    }

    void stringListsReadOnlyArraysOfStrings()
    {
        QFETCH(std::optional<QByteArray>, stored);
        QFETCH(QStringList, expected);
        InMemorySettingsStore store;
        if (stored)
            store.preset(key, *stored);
        QCOMPARE(SettingsValues::stringList(store, key), expected);
    }

    void stringListsRoundTripWithUnicodeAndQuotes()
    {
        InMemorySettingsStore store;
        // The null string at the end comes back as an empty element; QString treats null and empty
        // as equal, so the comparison holds.
        const QStringList values{QStringLiteral("gettingStarted"), QStringLiteral("\"quoted\" ünïcödé ✓"),
                                 QString()};
        SettingsValues::setStringList(store, key, values);
        QCOMPARE(SettingsValues::stringList(store, key), values);
        // An empty list is written as an empty array and does not remove the key.
        SettingsValues::setStringList(store, key, {});
        QCOMPARE(store.data(key), std::optional(QByteArray("[]")));
    }
};

QTEST_GUILESS_MAIN(tst_SettingsValues)
#include "tst_SettingsValues.moc"
