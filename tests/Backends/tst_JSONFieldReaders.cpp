/*
 * Checks how loosely shaped JSON is read into numbers, text, token counts, durations and messages,
 * and when a reader must report that there is nothing to read. The rows write JSON with single
 * quotes to stay legible, and the helpers from JsonTestText turn that into real objects or JSON
 * text. Most readers return an optional; show() renders it as text and absent stands for no value,
 * so one string column can hold either outcome. The strict number rules tested first carry over to
 * the later tables, where an unreadable value makes a reader move on to its next key.
 */
#include "Backends/JSONFieldReaders.h"

#include "JsonTestText.h"

#include <QTest>

using namespace JSONFields;
using namespace JsonTestText;

// Some slots and local variables bear the name of the function they exercise and hide it inside
// the class. The calls therefore carry a JSONFields:: or JsonTestText:: prefix where the plain
// name would find the wrong thing.
class tst_JSONFieldReaders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives one value and what it yields as a floating-point number and as a 64-bit
    // integer. The columns differ where a fraction is cut off or the value does not fit an
    // integer.
    void numbersAreReadStrictly_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("integer");
        QTest::newRow("number") << "{'v':12.5}"
                                << "12.5"
                                << "12";
        // Toward zero means -3 here; rounding down would give -4.
        QTest::newRow("negative number truncates toward zero") << "{'v':-3.7}"
                                                               << "-3.7"
                                                               << "-3";
        QTest::newRow("numeric string") << "{'v':'12.5'}"
                                        << "12.5"
                                        << "12";
        // The integer reading accepts an exponent too, so it cannot be a plain parse of digits:
        // '1e3' gives 1000.
        QTest::newRow("exponent string") << "{'v':'1e3'}"
                                         << "1000"
                                         << "1000";
        QTest::newRow("signed string") << "{'v':'+4'}"
                                       << "4"
                                       << "4";
        QTest::newRow("string 42.9") << "{'v':'42.9'}"
                                     << "42.9"
                                     << "42";
        // Text counts only if the whole of it is a number. Blanks are not trimmed away, and a
        // readable start such as the 12 in '12 tokens' is not enough.
        QTest::newRow("leading blank") << "{'v':' 12'}" << absent << absent;
        QTest::newRow("trailing blank") << "{'v':'12 '}" << absent << absent;
        QTest::newRow("trailing word") << "{'v':'12 tokens'}" << absent << absent;
        // Lenient C parsers accept this spelling and the inf and nan of the next rows; here they
        // all have to be refused.
        QTest::newRow("hexadecimal") << "{'v':'0x10'}" << absent << absent;
        QTest::newRow("infinity") << "{'v':'inf'}" << absent << absent;
        QTest::newRow("not a number") << "{'v':'nan'}" << absent << absent;
        // Far beyond the largest double, about 1.8e308. The result is no value rather than
        // infinity.
        QTest::newRow("overflowing string") << "{'v':'1e999'}" << absent << absent;
        QTest::newRow("empty string") << "{'v':''}" << absent << absent;
        QTest::newRow("comma decimal") << "{'v':'1,5'}" << absent << absent;
        // A boolean is not read as 1 or 0.
        QTest::newRow("boolean") << "{'v':true}" << absent << absent;
        QTest::newRow("null") << "{'v':null}" << absent << absent;
        QTest::newRow("object") << "{'v':{}}" << absent << absent;
        QTest::newRow("missing") << "{}" << absent << absent;
        // This is 2^63 - 1. A double can only hold the neighbouring 2^63, shown in the first
        // column with its shortest digits, so the integer must be read without a detour through
        // double.
        QTest::newRow("largest integer kept exactly") << "{'v':9223372036854775807}"
                                                      << "9223372036854776000"
                                                      << "9223372036854775807";
        // The same precision is asked of digits inside a string.
        QTest::newRow("largest integer as text") << "{'v':'9223372036854775807'}"
                                                 << "9223372036854776000"
                                                 << "9223372036854775807";
        // 2^63 is one more than a qint64 can hold. The integer is absent, neither clamped nor
        // wrapped, while the floating-point reading still works.
        QTest::newRow("integer text beyond 64 bits") << "{'v':'9223372036854775808'}"
                                                     << "9223372036854776000" << absent;
        QTest::newRow("huge number") << "{'v':1e300}"
                                     << "1e+300" << absent;
    }
    void numbersAreReadStrictly()
    {
        QFETCH(QString, object);
        QFETCH(QString, number);
        QFETCH(QString, integer);
        // The local variable named object hides the helper of that name, hence the prefix. The
        // temporary UTF-8 bytes live until the end of this statement, which covers the call.
        const QJsonObject o = JsonTestText::object(object.toUtf8().constData());
        QCOMPARE(show(numberValue(o.value(u"v"))), number);
        QCOMPARE(show(intField(o, u"v")), integer);
    }

    void firstKeyHoldingANumberWins()
    {
        // The 'a' is text that is no number, and 'b' is null, so number lookups pass over both.
        // For text, 's' already counts although it is empty, and a search that meets it does not
        // go on to 'c'.
        const QJsonObject o = object("{'a':'abc','b':null,'c':7,'d':9,'s':'','n':5}");
        // Keys are tried in the order of the list: missing, 'a' and 'b' hold no number, 'c' gives
        // 7, and the 9 under 'd' is never reached.
        QCOMPARE(firstIntField(o, {u"missing", u"a", u"b", u"c", u"d"}), std::optional<qint64>(7));
        QCOMPARE(firstDoubleField(o, {u"a", u"d"}), std::optional<double>(9.0));
        // When no listed key holds a number the result is empty, not zero.
        QCOMPARE(firstIntField(o, {u"a", u"b"}), std::nullopt);
        // An empty string is present text; a number gives its decimal text.
        QCOMPARE(show(firstStringField(o, {u"missing", u"b", u"s", u"c"})), QString());
        // Null is passed over for text as well, then the number 5 is accepted and written out.
        QCOMPARE(show(firstStringField(o, {u"b", u"n"})), QStringLiteral("5"));
    }

    // Strings and numbers have text; null, booleans and arrays are treated like a missing key.
    void stringFieldReadsTextAndNumbers_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << "{'v':'abc'}"
                                << "abc";
        // An empty string is a value of its own and must not be confused with absent.
        QTest::newRow("empty string") << "{'v':''}"
                                      << "";
        QTest::newRow("integer") << "{'v':5}"
                                 << "5";
        // Written with the shortest digits that read back as the same double, so no tail of binary
        // rounding appears.
        QTest::newRow("fraction") << "{'v':0.00724}"
                                  << "0.00724";
        QTest::newRow("null") << "{'v':null}" << absent;
        QTest::newRow("boolean") << "{'v':false}" << absent;
        QTest::newRow("array") << "{'v':['x']}" << absent;
        QTest::newRow("missing") << "{}" << absent;
    }
    void stringFieldReadsTextAndNumbers()
    {
        QFETCH(QString, object);
        QFETCH(QString, text);
        QCOMPARE(show(stringField(JsonTestText::object(object.toUtf8().constData()), u"v")), text);
    }

    // Objects and arrays become compact JSON, while strings and numbers become plain text. Sorted
    // keys give equal objects equal text, whatever order they were written in.
    void rawJSONTextIsCompactWithSortedKeys_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("text");
        QTest::newRow("keys sorted") << "{'v':{'b':1,'a':[true,null]}}" << json("{'a':[true,null],'b':1}");
        // The sorting reaches objects inside arrays and inside other objects, while array elements
        // keep their order.
        QTest::newRow("nested objects sorted")
            << "{'v':[{'z':{'y':2,'x':1}},'s',1.5]}" << json("[{'z':{'x':1,'y':2}},'s',1.5]");
        QTest::newRow("duplicate key keeps the last") << "{'v':{'a':1,'a':2}}" << json("{'a':2}");
        QTest::newRow("non-ASCII text")
            << "{'v':{'k':'\xc3\xa9\xe2\x80\x94'}}" << json("{'k':'\xc3\xa9\xe2\x80\x94'}");
        // A bare string is returned without surrounding quotes, and its inner quotes are no longer
        // escaped.
        QTest::newRow("string as itself") << "{'v':'a \\'quote\\''}"
                                          << "a \"quote\"";
        QTest::newRow("integer") << "{'v':1200}"
                                 << "1200";
        QTest::newRow("shortest decimal") << "{'v':0.00724}"
                                          << "0.00724";
        // Null and booleans have no text when they are the value itself, though the first row
        // shows them written out inside an array.
        QTest::newRow("null") << "{'v':null}" << absent;
        QTest::newRow("boolean") << "{'v':true}" << absent;
        QTest::newRow("missing") << "{}" << absent;
    }
    void rawJSONTextIsCompactWithSortedKeys()
    {
        QFETCH(QString, object);
        QFETCH(QString, text);
        QCOMPARE(show(rawJSONText(JsonTestText::object(object.toUtf8().constData()).value(u"v"))), text);
    }

    // One object is read through two alias tables: normalizeTokenBlock() also fills in a total,
    // whereas readTokens() with eventTokenAliases leaves it as found. A dash marks a count that is
    // absent. In the first row 100 + 20 + 5 gives 125, and the event table passes over
    // cache_read_input_tokens.
    void tokenBlocksFollowTheirAliasTables_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("event");
        // Counts: input output reasoning cacheRead cacheWrite total; event counts without total filling.
        QTest::newRow("snake case, total filled")
            << "{'input_tokens':100,'output_tokens':20,'cache_read_input_tokens':5}"
            << "100 20 - 5 - 125"
            << "100 20 - - - -";
        // A reported zero is a value, so it is not replaced by the sum of 100.
        QTest::newRow("a total of zero stays") << "{'input_tokens':100,'total_tokens':0}"
                                               << "100 - - - - 0"
                                               << "100 - - - - 0";
        // With no count at all the total stays absent; a sum of zero would claim that something
        // had been counted.
        QTest::newRow("nothing counted") << "{'other':1}"
                                         << "- - - - - -"
                                         << "- - - - - -";
        QTest::newRow("numeric string") << "{'inputTokens':'42'}"
                                        << "42 - - - - 42"
                                        << "42 - - - - -";
        // The first alias is present but holds no number, so the search goes on to 'input'.
        QTest::newRow("unreadable alias passed over") << "{'input_tokens':'many','input':7}"
                                                      << "7 - - - - 7"
                                                      << "7 - - - - -";
        // The fraction is cut off before adding, so the total is 12 as well.
        QTest::newRow("fraction truncated") << "{'input_tokens':12.9}"
                                            << "12 - - - - 12"
                                            << "12 - - - - -";
        // Both spellings are present with different numbers to show which comes first: the usage
        // table prefers the underscore form (1 and 3, total 4), the event table the camel case
        // form (2 and 4).
        QTest::newRow("cache key order differs")
            << "{'cache_read':1,'cacheRead':2,'cache_write':3,'cacheWrite':4}"
            << "- - - 1 3 4"
            << "- - - 2 4 -";
        // 1200 + 7 + 4000 + 300 = 5507. The event table does not know these cache names and finds
        // only input and output.
        QTest::newRow("camel case claude model usage")
            << "{'inputTokens':1200,'outputTokens':7,'cacheReadInputTokens':4000,'cacheCreationInputTokens':"
               "300}"
            << "1200 7 - 4000 300 5507"
            << "1200 7 - - - -";
        // Here it is the other way round: the event table knows the cached and reasoning names,
        // while the usage table sees only the input, so its total is 2500.
        QTest::newRow("codex names")
            << "{'input_tokens':2500,'cached_input_tokens':2000,'cache_write_input_tokens':9,"
               "'reasoning_output_tokens':32}"
            << "2500 - - - - 2500"
            << "2500 - 32 2000 9 -";
    }
    void tokenBlocksFollowTheirAliasTables()
    {
        QFETCH(QString, object);
        QFETCH(QString, usage);
        QFETCH(QString, event);
        const QJsonObject o = JsonTestText::object(object.toUtf8().constData());
        QCOMPARE(show(normalizeTokenBlock(o)), usage);
        QCOMPARE(show(readTokens(o, eventTokenAliases)), event);
    }

    void fillingTotalAddsEveryCountOnce()
    {
        NormalizedCLITokens tokens;
        // Nothing to add gives no total.
        QCOMPARE(fillingTotal(tokens).total, std::nullopt);
        tokens.reasoning = 3;
        tokens.cacheWrite = 4;
        // 3 + 4: reasoning and cache writes count toward the sum just as input and output do.
        QCOMPARE(fillingTotal(tokens).total, std::optional<qint64>(7));
        tokens.total = 1;
        // A total that is already set wins, even though the parts add up to 7.
        QCOMPARE(fillingTotal(tokens).total, std::optional<qint64>(1));

        NormalizedCLITokens huge;
        // Adding 1 to the largest qint64 would overflow, so the total has to stay absent instead
        // of turning negative.
        huge.input = std::numeric_limits<qint64>::max();
        huge.output = 1;
        QCOMPARE(fillingTotal(huge).total, std::nullopt);
    }

    // The key 'duration' can play two parts: as a number it is the reported duration, as an object
    // it is timing detail. The rows check that neither reader takes the other's form.
    void durationsAndTimingObjects_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("cli");
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("timing");
        QTest::newRow("snake case") << "{'duration_ms':254,'duration_api_ms':175}"
                                    << "254"
                                    << "175" << absent;
        QTest::newRow("numeric duration") << "{'duration':7,'api_ms':'3'}"
                                          << "7"
                                          << "3" << absent;
        // The object under 'duration' is chosen ahead of the one under 'stats', and no duration is
        // read from it.
        QTest::newRow("duration object is timing, not a number")
            << "{'duration':{'x':1},'stats':{'y':2}}" << absent << absent << json("{'x':1}");
        // The number lookup passes over the object and finds 9 under the later key, while the same
        // object is still returned as timing.
        QTest::newRow("later alias holds the number") << "{'duration':{'x':1},'total_duration_ms':9}"
                                                      << "9" << absent << json("{'x':1}");
        // The 5 and the word 'slow' are not objects, so the search for timing goes on to 'stats'.
        // They give no duration either: 'slow' is no number, and 'timing' is not a duration key.
        QTest::newRow("first timing key that is an object")
            << "{'timing':5,'duration':'slow','stats':{'b':1}}" << absent << absent << json("{'b':1}");
    }
    void durationsAndTimingObjects()
    {
        QFETCH(QString, object);
        QFETCH(QString, cli);
        QFETCH(QString, api);
        QFETCH(QString, timing);
        const QJsonObject o = JsonTestText::object(object.toUtf8().constData());
        const NormalizedCLIDuration duration = readDurations(o);
        QCOMPARE(show(duration.cliReportedDurationMs), cli);
        QCOMPARE(show(duration.apiDurationMs), api);
        // The new variable is already in scope in its own initialiser and hides the function, so
        // the prefix is required.
        const std::optional<QJsonObject> timingObject = JSONFields::timingObject(o);
        QCOMPARE(timingObject ? *rawJSONText(*timingObject) : absent, timing);
    }

    // Text is returned only for a message whose role is assistant and whose content is an array of
    // objects. Blocks of type text are then joined without a separator.
    void assistantMessageText_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("text");
        QTest::newRow("text blocks joined") << "{'message':{'role':'assistant','content':[{'type':'text','"
                                               "text':'a'},{'type':'tool_use','text':'x'},"
                                               "{'type':'text','text':'b'}]}}"
                                            << "ab";
        QTest::newRow("user role") << "{'message':{'role':'user','content':[{'type':'text','text':'a'}]}}"
                                   << absent;
        // A missing role is not taken to mean the assistant.
        QTest::newRow("no role") << "{'message':{'content':[{'type':'text','text':'a'}]}}" << absent;
        // One element that is not an object voids the whole content, including the readable block
        // before it.
        QTest::newRow("content not objects")
            << "{'message':{'role':'assistant','content':[{'type':'text','text':'a'},'b']}}" << absent;
        QTest::newRow("content a string") << "{'message':{'role':'assistant','content':'a'}}" << absent;
        // Having a 'text' key is not enough: one block has another type and the other has none.
        QTest::newRow("no text block")
            << "{'message':{'role':'assistant','content':[{'type':'thinking','text':'a'},{'text':'b'}]}}"
            << absent;
        // An empty text block still is a text block, so the result is empty text and not absent.
        QTest::newRow("empty text")
            << "{'message':{'role':'assistant','content':[{'type':'text','text':''}]}}"
            << "";
    }
    void assistantMessageText()
    {
        QFETCH(QString, event);
        QFETCH(QString, text);
        QCOMPARE(show(JSONFields::assistantMessageText(object(event.toUtf8().constData()))), text);
    }

    // A message is looked for in the error object first and then at the top level. Where neither
    // is found, the input comes back unchanged, blanks included, so the user still sees something.
    void extractErrorMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Blanks and line breaks around the JSON do not keep it from being parsed.
        QTest::newRow("error object") << json("  {'error':{'message':'Bad key'}}\n") << "Bad key";
        QTest::newRow("top-level message") << json("{'message':'Slow down'}") << "Slow down";
        QTest::newRow("error object wins")
            << json("{'message':'outer','error':{'message':'inner'}}") << "inner";
        // Only an object under 'error' is searched. A plain string there leads to the fallback
        // with the full original text.
        QTest::newRow("error a string") << json(" {'error':'plain'} ") << json(" {'error':'plain'} ");
        QTest::newRow("sentence") << " Something failed. "
                                  << " Something failed. ";
        // Text that does not parse is no failure; it is treated like an ordinary sentence.
        QTest::newRow("broken JSON") << "{'message'"
                                     << "{'message'";
        // The message inside the array is not searched for, because only a top-level object
        // counts.
        QTest::newRow("array") << json("[{'message':'x'}]") << json("[{'message':'x'}]");
        // Numbers are accepted as text here too, as in stringField().
        QTest::newRow("numeric message") << json("{'message':429}") << "429";
    }
    void extractErrorMessage()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(JSONFields::extractErrorMessage(text), message);
    }
};

QTEST_GUILESS_MAIN(tst_JSONFieldReaders)
#include "tst_JSONFieldReaders.moc"
