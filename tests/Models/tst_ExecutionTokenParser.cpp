/*
 * Pins how {{PROMPT:...}} and {{CHAIN:...|...}} tokens are found in prompt text, checked and cut
 * out. The parser's entry points are compared with one another as well as with tables: commands()
 * must agree with parse().commands, and removeTokens() with parse().promptText. A token with an
 * invalid code gives no command and stays in the text, yet it uses up an index and its codes are
 * still listed and counted. A last test runs the parser on several threads and compares each
 * result with one computed beforehand.
 */
#include "Models/ExecutionTokenParser.h"

#include <QTest>

#include <thread>
#include <vector>

// Lets commands be held in the meta-type based cells of the test tables.
Q_DECLARE_METATYPE(PromptWorkflowCommand)

// Readable failure output for QCOMPARE.
char *toString(const PromptWorkflowCommand &command)
{
    // Gives lines such as "prompt[next] raw={{PROMPT:next}} index=2". The function sits outside
    // the unnamed namespace so that QTest finds it by argument-dependent lookup, and the returned
    // buffer is QTest's to free.
    const QString kind = command.kind.isPrompt() ? QStringLiteral("prompt") : QStringLiteral("chain");
    return QTest::toString(QStringLiteral("%1[%2] raw=%3 index=%4")
                               .arg(kind, command.kind.codes().join(u','), command.rawToken)
                               .arg(command.index));
}

namespace {

// Builds an expected command: the code as the parser normalises it, trimmed and in lower case, and
// the raw token exactly as it stands in the text.
PromptWorkflowCommand promptCommand(const QString &code, const QString &raw, qint64 index)
{
    return {PromptWorkflowCommand::Kind::prompt(code), raw, index};
}

PromptWorkflowCommand chainCommand(const QStringList &codes, const QString &raw, qint64 index)
{
    return {PromptWorkflowCommand::Kind::chain(codes), raw, index};
}

} // namespace

class tst_ExecutionTokenParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The index is the token's position among all tokens found, starting at 0, and not its place
    // in the text or in the result list.
    void commands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<PromptWorkflowCommand>>("expected");
        const QList<PromptWorkflowCommand> none;

        // The word matches in any letter case and the payload is trimmed and lower-cased, while
        // the raw token keeps its capitals and spaces.
        QTest::newRow("prompt, mixed case, spaced code")
            << "{{Prompt: Next-Step }}"
            << QList<PromptWorkflowCommand>{promptCommand("next-step", "{{Prompt: Next-Step }}", 0)};
        QTest::newRow("chain with spaces")
            << "{{ chain: summarize | translate }}"
            << QList<PromptWorkflowCommand>{
                   chainCommand({"summarize", "translate"}, "{{ chain: summarize | translate }}", 0)};
        QTest::newRow("line break and tab after the braces")
            << "{{\n\tPROMPT:abc}}"
            << QList<PromptWorkflowCommand>{promptCommand("abc", "{{\n\tPROMPT:abc}}", 0)};
        // U+2003 is an em space, outside ASCII, so the white space allowed after the braces has to
        // be matched by Unicode rules.
        QTest::newRow("unicode white space after the braces")
            << QString::fromUtf8("{{\u2003PROMPT:abc}}")
            << QList<PromptWorkflowCommand>{
                   promptCommand("abc", QString::fromUtf8("{{\u2003PROMPT:abc}}"), 0)};
        // A carriage return inside the payload is trimmed like a space, whereas the line feed in a
        // later row stops the text from being a token at all.
        QTest::newRow("carriage return is payload white space")
            << "{{PROMPT:abc\r}}"
            << QList<PromptWorkflowCommand>{promptCommand("abc", "{{PROMPT:abc\r}}", 0)};
        QTest::newRow("upper-case code is lower-cased")
            << "{{PROMPT:NEXT}}" << QList<PromptWorkflowCommand>{promptCommand("next", "{{PROMPT:NEXT}}", 0)};
        QTest::newRow("space before the colon") << "{{PROMPT :next}}" << none;
        QTest::newRow("no closing braces") << "{{PROMPT:next" << none;
        QTest::newRow("payload over a line break") << "{{PROMPT:ne\nxt}}" << none;
        QTest::newRow("empty payload") << "{{PROMPT:}}" << none;
        QTest::newRow("other word") << "{{SNIPPET:next}} {{VAR:next}}" << none;
        // A single character is too short for a code; the two-character a1 in other rows is
        // accepted.
        QTest::newRow("one-character code") << "{{PROMPT:x}}" << none;
        QTest::newRow("code with space and punctuation") << "{{PROMPT:Bad Code!}}" << none;
        QTest::newRow("chain with an empty middle piece") << "{{CHAIN:a1||b2}}" << none;
        QTest::newRow("chain with an empty last piece") << "{{CHAIN:a1|}}" << none;
        QTest::newRow("chain of empty pieces") << "{{CHAIN:|}}" << none;
        // One invalid piece rejects the whole chain; the good pieces ok-one and two2 aren't
        // salvaged.
        QTest::newRow("chain with one invalid piece") << "{{CHAIN:ok-one|Bad!|two2}}" << none;
        QTest::newRow("valid chain") << "{{CHAIN:a1|b2}}"
                                     << QList<PromptWorkflowCommand>{
                                            chainCommand({"a1", "b2"}, "{{CHAIN:a1|b2}}", 0)};
        // The one-character prompt takes index 0 and the chain with an empty piece takes 1, so the
        // sole accepted token has index 2.
        QTest::newRow("rejected tokens still use up their index")
            << "{{PROMPT:x}} then {{CHAIN:a1|}} then {{PROMPT:next}}"
            << QList<PromptWorkflowCommand>{promptCommand("next", "{{PROMPT:next}}", 2)};
        QTest::newRow("several commands in text order")
            << "First {{CHAIN:b2|c3}}\nthen {{prompt:a1}}"
            << QList<PromptWorkflowCommand>{chainCommand({"b2", "c3"}, "{{CHAIN:b2|c3}}", 0),
                                            promptCommand("a1", "{{prompt:a1}}", 1)};
    }
    void commands()
    {
        QFETCH(QString, text);
        QFETCH(QList<PromptWorkflowCommand>, expected);
        QCOMPARE(ExecutionTokenParser::commands(text), expected);
        QCOMPARE(ExecutionTokenParser::parse(text).commands, expected);
    }

    void kindEquality()
    {
        using Kind = PromptWorkflowCommand::Kind;
        QVERIFY(Kind::prompt("a1") == Kind::prompt("a1"));
        QVERIFY(Kind::prompt("a1") != Kind::prompt("b2"));
        // A prompt and a chain of one piece hold the same code but are different kinds, so
        // equality can't rest on codes() alone.
        QVERIFY(Kind::prompt("a1") != Kind::chain({"a1"}));
        QVERIFY(Kind::chain({"a1", "b2"}) != Kind::chain({"b2", "a1"}));
        // code() has a value for prompts and is empty for chains; codes() serves both kinds,
        // giving a one-element list for a prompt.
        QCOMPARE(Kind::chain({"a1", "b2"}).code(), QString());
        QCOMPARE(Kind::prompt("a1").codes(), QStringList{"a1"});
    }

    // Accepted tokens are cut out and the ends of the remaining text are trimmed; nothing inside
    // the text is tidied.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("promptText");
        QTest::addColumn<int>("commandCount");

        QTest::newRow("token on its own line") << "Summarize this.\n\n{{PROMPT:translate}}\n"
                                               << "Summarize this." << 1;
        // The spaces on both sides of the token remain, which leaves two between A and B.
        QTest::newRow("surrounding spaces stay") << "A {{PROMPT:next}} B"
                                                 << "A  B" << 1;
        QTest::newRow("rejected tokens stay in the text")
            << "Do {{PROMPT:x}} then {{CHAIN:a1||b2}} and {{PROMPT:next}}"
            << "Do {{PROMPT:x}} then {{CHAIN:a1||b2}} and" << 1;
        QTest::newRow("same token twice") << "{{PROMPT:next}} and {{PROMPT:next}}"
                                          << "and" << 2;
        QTest::newRow("only tokens") << "{{PROMPT:one1}}{{CHAIN:two2|three3}}"
                                     << "" << 2;
        QTest::newRow("no tokens, trimmed") << " \n plain text \t"
                                            << "plain text" << 0;
        // The rejected first token ends in the characters of the accepted one; only the accepted
        // token's own range may go.
        QTest::newRow("rejected token ending like an accepted one")
            << "{{PROMPT:a {{PROMPT:next}} and {{PROMPT:next}}"
            << "{{PROMPT:a {{PROMPT:next}} and" << 1;
        // A lone low surrogate isn't valid UTF-16. Matching must still find the token after it,
        // and the character itself must stay in the text.
        QTest::newRow("stray surrogate elsewhere in the text")
            << QStringLiteral("A ") + QChar(0xDC00) + QStringLiteral(" {{PROMPT:next}}")
            << QStringLiteral("A ") + QChar(0xDC00) << 1;
        QTest::newRow("empty text") << ""
                                    << "" << 0;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, promptText);
        QFETCH(int, commandCount);
        const PromptWorkflowParseResult result = ExecutionTokenParser::parse(text);
        QCOMPARE(result.promptText, promptText);
        QCOMPARE(result.commands.size(), commandCount);
        QCOMPARE(ExecutionTokenParser::removeTokens(text), promptText);
    }

    // Two identical tokens are two commands that differ in index alone, so they must not be merged
    // by raw text.
    void parseSameTokenTwiceGivesTwoCommands()
    {
        const PromptWorkflowParseResult result =
            ExecutionTokenParser::parse("{{PROMPT:next}} x {{PROMPT:next}}");
        const QList<PromptWorkflowCommand> expected{promptCommand("next", "{{PROMPT:next}}", 0),
                                                    promptCommand("next", "{{PROMPT:next}}", 1)};
        QCOMPARE(result.commands, expected);
        QCOMPARE(result.promptText, QStringLiteral("x"));
    }

    // No validity check applies here: codes that commands() refuses are listed too, trimmed and
    // lower-cased, with repeats and empty chain pieces kept.
    void referencedCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("invalid codes are listed")
            << "{{PROMPT:x}} {{PROMPT:Bad Code!}}" << QStringList{"x", "bad code!"};
        QTest::newRow("chain pieces, empty kept") << "{{CHAIN:a1||B2 }}" << QStringList{"a1", "", "b2"};
        QTest::newRow("text order with repeats")
            << "{{ chain: A | b }} {{Prompt:c1}} {{PROMPT:a}}" << QStringList{"a", "b", "c1", "a"};
        // One separator splits the payload into two pieces, both empty.
        QTest::newRow("chain of nothing") << "{{CHAIN:|}}" << QStringList{"", ""};
        QTest::newRow("no token") << "{{PROMPT :next}} {{PROMPT:ne\nxt}}" << QStringList{};
        QTest::newRow("stray surrogate elsewhere in the text")
            << QStringLiteral("{{PROMPT:a1}}") + QChar(0xD800) + QStringLiteral("{{CHAIN:b2|c3}}")
            << QStringList{"a1", "b2", "c3"};
    }
    void referencedCodes()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        QCOMPARE(ExecutionTokenParser::referencedCodes(text), codes);
    }

    void referenceCount_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<qint64>("count");
        QTest::newRow("spaced code over two texts")
            << " A1 " << QStringList{"{{PROMPT:a1}} {{CHAIN:a1|b2}}", "none"} << qint64(2);
        // Both prompts in the first text count, the second after trimming and lower-casing, and
        // the chain in the second text adds its two a1 pieces: 2 + 2 = 4.
        QTest::newRow("repeats count")
            << "a1" << QStringList{"{{PROMPT:a1}}{{prompt: A1 }}", "{{CHAIN:b2|a1|a1}}"} << qint64(4);
        // A blank code gives 0 even though the chain has an empty piece that referencedCodes()
        // would list, so blank input has to be handled before matching.
        QTest::newRow("blank code counts nothing") << "  " << QStringList{"{{CHAIN:a1||b2}}"} << qint64(0);
        QTest::newRow("invalid code still counts") << "x" << QStringList{"{{PROMPT:x}}"} << qint64(1);
        QTest::newRow("no texts") << "a1" << QStringList{} << qint64(0);
    }
    void referenceCount()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, texts);
        QFETCH(qint64, count);
        QCOMPARE(ExecutionTokenParser::referenceCount(code, texts), count);
    }

    void worksOnSeveralThreadsAtOnce()
    {
        const QString text = QStringLiteral("Go {{PROMPT:a1}} {{ chain: b2 | c3 }} {{PROMPT:x}} end");
        const PromptWorkflowParseResult expected = ExecutionTokenParser::parse(text);
        const QStringList expectedCodes = ExecutionTokenParser::referencedCodes(text);
        // One counter per thread. Each thread writes its own element, so the counters need no
        // lock.
        std::vector<int> failures(4, 0);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < failures.size(); ++t) {
            // The loop variable t is copied because it changes while the threads run; everything
            // else is captured by reference and outlives them, since they are joined below.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 500; ++i) {
                    // Mismatches are counted here and not checked with QCOMPARE, which on failure
                    // would return from the lambda and not from the test.
                    if (ExecutionTokenParser::parse(text) != expected ||
                        ExecutionTokenParser::referencedCodes(text) != expectedCodes)
                        ++failures[t];
                }
            });
        }
        // All threads are joined before the first QCOMPARE. A failing one returns at once, and
        // destroying a thread that is still joinable ends the program.
        for (std::thread &thread : threads)
            thread.join();
        for (const int failed : failures)
            QCOMPARE(failed, 0);
    }
};

QTEST_GUILESS_MAIN(tst_ExecutionTokenParser)
#include "tst_ExecutionTokenParser.moc"
