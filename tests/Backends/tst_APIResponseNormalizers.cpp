/*
 * Checks how JSON answers from different APIs are brought into one NormalizedCLIResult. The helper
 * normalize() parses a body and hands the object, the raw bytes and the endpoint flag to
 * normalizeAPIResponse, which picks Anthropic, OpenAI-compatible or OpenCode rules. The tables
 * then compare text, token counts, session, costs and raw fragments as short strings, where
 * `absent` marks a value that is not set. Two tests at the end call the OpenCode normalizer and
 * the raw cost lookup directly.
 */
#include "Backends/APIResponseNormalizers.h"

#include "JsonTestText.h"

#include <QTest>

using namespace JsonTestText;

class tst_APIResponseNormalizers : public QObject {
    Q_OBJECT

private:
    // A body that is not a JSON object, such as an array or broken text, goes in as an empty
    // object, while the original bytes are still passed along unchanged.
    static NormalizedCLIResult normalize(const QString &body, bool anthropic)
    {
        const QByteArray bytes = body.toUtf8();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        return normalizeAPIResponse(document.isObject() ? document.object() : QJsonObject(), bytes,
                                    anthropic);
    }

private Q_SLOTS:
    void shapesAreReadByTheirOwnRules_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("anthropic");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        // The six places are input, output, reasoning, cache read, cache write and total; a dash
        // stands for a count that is not known.
        QTest::addColumn<QString>("tokens");
        QTest::addColumn<QString>("session");

        QTest::newRow("chat completion")
            << json("{'id':'chatcmpl-1','choices':[{'message':{'role':'assistant','content':'Hi'}}],"
                    "'usage':{'prompt_tokens':5,'completion_tokens':2,'total_tokens':7}}")
            << false << "Hi"
            << "success"
            << "5 2 - - - 7"
            << "id=chatcmpl-1";
        // The total sent by the server is kept: 13, although adding the cached 4 and the reasoning
        // 1 as well would give 18. The reasoning item adds no text.
        QTest::newRow("responses output with a reasoning item")
            << json("{'id':'resp_1','output':[{'type':'reasoning','summary':[]},{'type':'message','content':"
                    "[{'type':'output_text','text':'Hello'}]}],'usage':{'input_tokens':10,'output_tokens':3,"
                    "'total_tokens':13,'input_tokens_details':{'cached_tokens':4},"
                    "'output_tokens_details':{'reasoning_tokens':1}}}")
            << false << "Hello"
            << "success"
            << "10 3 1 4 - 13"
            << "id=resp_1";
        // The endpoint flag is false, so it is the type `message` that selects the Anthropic
        // rules. The tool call between the texts is skipped, and without a reported total the
        // counts are added: 3 + 4 + 2 = 9.
        QTest::newRow("anthropic blocks around a tool call")
            << json("{'type':'message','content':[{'type':'text','text':'A'},{'type':'tool_use','name':'x'},"
                    "{'type':'text','text':'B'}],'usage':{'input_tokens':3,'output_tokens':4,"
                    "'cache_read_input_tokens':2}}")
            << false << "AB"
            << "success"
            << "3 4 - 2 - 9" << absent;
        // A text block that is present but empty is still a success, unlike a body without any
        // text block.
        QTest::newRow("anthropic only text block empty")
            << json("{'content':[{'type':'text','text':''}]}") << true << ""
            << "success"
            << "- - - - - -" << absent;
        QTest::newRow("anthropic block without type counts as text")
            << json("{'content':[{'text':'x'}],'id':'msg_1'}") << true << "x"
            << "success"
            << "- - - - - -"
            << "id=msg_1";
        // The session id sits inside the part and selects the OpenCode rules. The cache count is
        // nested one level deeper, and the total is 8 + 2 + 3 = 13.
        QTest::newRow("opencode part tokens with cache object")
            << json("{'part':{'sessionID':'ses_9','text':'ok','tokens':{'input':8,'output':2,'cache':{'read':"
                    "3}}}}")
            << false << "ok"
            << "success"
            << "8 2 - 3 - 13"
            << "sessionID=ses_9";
        // The flag says Anthropic, but sessionID takes precedence. The tool part has no text, and
        // the reasoning text is joined like ordinary text.
        QTest::newRow("opencode parts joined without separator")
            << json(
                   "{'sessionID':'s','parts':[{'type':'text','text':'a'},{'type':'tool'},{'type':'reasoning',"
                   "'text':'b'}]}")
            << true << "ab"
            << "success"
            << "- - - - - -"
            << "sessionID=s";
        // The part has neither text nor session, so the text comes from `result`; an empty tokens
        // object leaves the counts unset, not 0.
        QTest::newRow("opencode tokens key in part alone")
            << json("{'part':{'tokens':{}},'result':'r'}") << false << "r"
            << "success"
            << "- - - - - -" << absent;
        // An empty message content does not end the search; the text field of the same choice is
        // tried next.
        QTest::newRow("choice text when the message is empty")
            << json("{'choices':[{'message':{'content':''},'text':'t'}]}") << false << "t"
            << "success"
            << "- - - - - -" << absent;
        // The image part is skipped, while a part without a type counts if it has text.
        QTest::newRow("message content parts")
            << json("{'choices':[{'message':{'content':[{'type':'text','text':'a'},{'type':'image'},"
                    "{'text':'b'}]}}]}")
            << false << "ab"
            << "success"
            << "- - - - - -" << absent;
        QTest::newRow("second choice when the first gives nothing")
            << json("{'choices':[{'message':{'content':null}},{'message':{'content':'second'}}]}") << false
            << "second"
            << "success"
            << "- - - - - -" << absent;
        // Text is taken both from the content pieces of an item and from the item itself, in the
        // order of the array; entries with neither are passed over.
        QTest::newRow("output item text and content pieces joined")
            << json("{'output':[{'type':'message','content':[{'text':'a'},{'type':'x'}]},{'text':'b'},{'x':1}"
                    "]}")
            << false << "ab"
            << "success"
            << "- - - - - -" << absent;
        QTest::newRow("top-level output_text")
            << json("{'output':[{'type':'reasoning'}],'output_text':'ot'}") << false << "ot"
            << "success"
            << "- - - - - -" << absent;
        // The short names are accepted too, and here each of the five counts enters the total: 1 +
        // 2 + 5 + 3 + 4 = 15.
        QTest::newRow("usage aliases without details")
            << json("{'text':'x','usage':{'input':1,'output':2,'cache_read':3,'cacheWrite':4,'reasoning':5}}")
            << false << "x"
            << "success"
            << "1 2 5 3 4 15" << absent;
        // Without a usage object the counts are looked up at the top level, and a total is formed
        // even from a single known count.
        QTest::newRow("tokens read from the object without usage")
            << json("{'text':'x','prompt_tokens':6,'session_id':'abc'}") << false << "x"
            << "success"
            << "6 - - - - 6"
            << "session_id=abc";
    }
    void shapesAreReadByTheirOwnRules()
    {
        QFETCH(QString, body);
        QFETCH(bool, anthropic);
        QFETCH(QString, text);
        QFETCH(QString, status);
        QFETCH(QString, tokens);
        QFETCH(QString, session);

        const NormalizedCLIResult result = normalize(body, anthropic);
        QCOMPARE(result.parsedTextOutput, text);
        QCOMPARE(show(result.parseStatus), status);
        QCOMPARE(show(result.tokens), tokens);
        // Reading the source key relies on a rule of the result: whenever sessionId is set,
        // sessionIdSource is set as well.
        QCOMPARE(result.sessionId ? *result.sessionIdSource + u'=' + *result.sessionId : absent, session);
        if (result.parseStatus == CLIJsonParseStatus::success)
            QCOMPARE(result.parseError, std::nullopt);
        // The raw text is the object written back compactly with sorted keys.
        const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
        const QString raw = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
        QCOMPARE(result.rawJsonResult, raw);
        QCOMPARE(result.metadata.providerRaw, std::optional<QString>(raw));
    }

    void endpointAndTypeChooseTheShape_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("anthropic");
        QTest::addColumn<QString>("parseError");
        // Each rule set has its own message for missing text, so the error shows which rules were
        // chosen.
        const QString anthropicMissing = QStringLiteral("No Anthropic message content found.");
        const QString openAIMissing = QStringLiteral("No OpenAI-compatible message content found.");
        const QString openCodeMissing = QStringLiteral("No OpenCode API text found.");
        QTest::newRow("empty object from Anthropic") << "{}" << true << anthropicMissing;
        QTest::newRow("empty object elsewhere") << "{}" << false << openAIMissing;
        QTest::newRow("array body reads as an empty object") << "[1,2]" << false << openAIMissing;
        QTest::newRow("type message from any endpoint")
            << json("{'type':'message'}") << false << anthropicMissing;
        QTest::newRow("other type elsewhere") << json("{'type':'response'}") << false << openAIMissing;
        // The key alone decides, even with a null value and against the endpoint flag.
        QTest::newRow("sessionID wins over the endpoint")
            << json("{'sessionID':null}") << true << openCodeMissing;
        QTest::newRow("part with sessionID") << json("{'part':{'sessionID':1}}") << false << openCodeMissing;
        // The word sessionID is only the value of a string here; a part is searched for keys only
        // when it is an object.
        QTest::newRow("part that is not an object") << json("{'part':'sessionID'}") << false << openAIMissing;
    }
    void endpointAndTypeChooseTheShape()
    {
        QFETCH(QString, body);
        QFETCH(bool, anthropic);
        QFETCH(QString, parseError);
        const NormalizedCLIResult result = normalize(body, anthropic);
        // Missing text makes the result partial instead of failed, and the raw JSON then stands in
        // as the text output, so the user still sees the answer.
        QCOMPARE(result.parseStatus, CLIJsonParseStatus::partial);
        QCOMPARE(result.parseError, std::optional<QString>(parseError));
        QCOMPARE(result.parsedTextOutput, result.rawJsonResult);
        if (!body.startsWith(u'{'))
            QCOMPARE(result.rawJsonResult, QStringLiteral("{}"));
    }

    void costAndRawFragments_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("anthropic");
        QTest::addColumn<QString>("usd");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("tokenRaw");
        QTest::addColumn<QString>("timingRaw");
        // The usage object is the cost source here, so no dollar amount is read.
        QTest::newRow("number cost, usage without cost")
            << json("{'text':'x','cost':0.12,'usage':{'total_tokens':1}}") << false << absent << "0.12"
            << json("{'total_tokens':1}") << absent;
        // The dollar amount and the raw text follow different rules: the amount moves on from the
        // null to billing and finds 2, while the raw text stops at the cost key and stays unset.
        QTest::newRow("null cost decides before billing")
            << json("{'text':'x','cost':null,'billing':{'usd':2}}") << false << "2" << absent << absent
            << absent;
        // The keys come back sorted, so currency stands before usd although the body has them the
        // other way round.
        QTest::newRow("cost object, raw is its JSON")
            << json("{'text':'x','billing':{'usd':0.5,'currency':'USD'}}") << false << "0.5"
            << json("{'currency':'USD','usd':0.5}") << absent << absent;
        // An amount written as a string is read as a number, and the whole usage object is kept as
        // the raw token text.
        QTest::newRow("usage cost keys")
            << json("{'text':'x','usage':{'cost_usd':'0.25','total_tokens':3}}") << false << "0.25"
            << "0.25" << json("{'cost_usd':'0.25','total_tokens':3}") << absent;
        // Both keys are present with different amounts, so the row shows the order of the search:
        // Anthropic rules prefer total_cost_usd and the OpenAI-compatible ones below prefer
        // cost_usd. At the top level neither key fills the raw text.
        QTest::newRow("anthropic total_cost_usd first")
            << json("{'content':[{'text':'x'}],'cost_usd':1,'total_cost_usd':3}") << true << "3" << absent
            << absent << absent;
        QTest::newRow("openai cost_usd first") << json("{'text':'x','cost_usd':1,'total_cost_usd':3}")
                                               << false << "1" << absent << absent << absent;
        // Only the stats object becomes the raw timing text; duration_ms is not repeated in it.
        QTest::newRow("timing object and durations")
            << json("{'text':'x','duration_ms':40,'stats':{'b':1,'a':2}}") << false << absent << absent
            << absent << json("{'a':2,'b':1}");
        QTest::newRow("opencode cost from the part, raw from usd")
            << json("{'part':{'sessionID':'s','text':'t','cost':0.003,'tokens':{'input':1}}}") << false
            << "0.003"
            << "0.003" << json("{'input':1}") << absent;
        // An empty token object gives no raw text, where the row above keeps its object as JSON.
        QTest::newRow("opencode empty token object has no raw")
            << json("{'sessionID':'s','text':'t','tokens':{}}") << false << absent << absent << absent
            << absent;
    }
    void costAndRawFragments()
    {
        QFETCH(QString, body);
        QFETCH(bool, anthropic);
        QFETCH(QString, usd);
        QFETCH(QString, raw);
        QFETCH(QString, tokenRaw);
        QFETCH(QString, timingRaw);
        const NormalizedCLIResult result = normalize(body, anthropic);
        QCOMPARE(show(result.cost.usd), usd);
        QCOMPARE(show(result.cost.raw), raw);
        QCOMPARE(show(result.metadata.tokenRaw), tokenRaw);
        QCOMPARE(show(result.metadata.timingRaw), timingRaw);
    }

    // Durations may come as a number or as a string of digits; '12' is read as 12.
    void durationsComeFromTheResponseObject()
    {
        const NormalizedCLIResult result =
            normalize(json("{'text':'x','duration_ms':40,'api_ms':'12'}"), false);
        QCOMPARE(result.duration.cliReportedDurationMs, std::optional<qint64>(40));
        QCOMPARE(result.duration.apiDurationMs, std::optional<qint64>(12));
    }

    // Calls the OpenCode rules directly, so the choice of shape plays no part. With no sessionID
    // found, the id of the part serves as the session, and the source names the key that was used.
    void openCodeSessionFallsBackToThePart()
    {
        const NormalizedCLIResult result =
            normalizeOpenCodeAPIResponse(object("{'part':{'id':'prt_1','text':'t'}}"), QStringLiteral("{}"));
        QCOMPARE(result.sessionId, std::optional<QString>(QStringLiteral("prt_1")));
        QCOMPARE(result.sessionIdSource, std::optional<QString>(QStringLiteral("id")));
    }

    void costRawTextTriesTheSecondObjectOnlyWithoutAFirstKey()
    {
        const QJsonObject usage = object("{'costUsd':7,'total_cost_usd':8}");
        // Nothing in the first object, so usage is searched, where costUsd is found before
        // total_cost_usd: 7 and not 8.
        QCOMPARE(show(costRawText(object("{}"), usage)), QStringLiteral("7"));
        QCOMPARE(show(costRawText(object("{'pricing':'free'}"), usage)), QStringLiteral("free"));
        // true is neither a number nor a text, so there is nothing to show. The key is there all
        // the same, which keeps the 7 in usage from being used.
        QCOMPARE(show(costRawText(object("{'pricing':true}"), usage)), absent);
        QCOMPARE(show(costRawText(object("{}"), std::nullopt)), absent);
    }
};

QTEST_GUILESS_MAIN(tst_APIResponseNormalizers)
#include "tst_APIResponseNormalizers.moc"
