/*
 * Checks the replacement of all regular-expression matches in a text, first directly on
 * TextMatches with a small {{X:name}} expression, then through the functions that render snippets,
 * resolve variables, remove execution tokens and rewrite codes. For the latter, render() strings
 * together thousands of random tokens and fillers and builds the expected result alongside, piece
 * by piece. The expectation therefore comes from plain concatenation and not from a second search
 * through the text. One generator with a fixed seed feeds both fillers and tokens, so the order of
 * the draws determines the text.
 */
#include "Models/ExecutionTokenParser.h"
#include "Models/PromptReferenceRewriter.h"
#include "Models/PromptVariableResolver.h"
#include "Models/Snippet.h"
#include "Models/SnippetRenderer.h"
#include "Models/TextMatches.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>

namespace {

// Each is one half of a UTF-16 surrogate pair, and malformed when it stands alone.
const QChar strayHigh(0xD800);
const QChar strayLow(0xDC00);

// "{{X:name}}": "keep" stays, "drop" goes, "loop" becomes another token, any other name "<name>".
const QRegularExpression tokenExpression(QStringLiteral("\\{\\{X:([^}]+)\\}\\}"));

// An empty optional leaves the match as written, while an optional holding an empty string removes
// it. The two look alike but must not be mixed up.
std::optional<QString> tokenReplacement(const QRegularExpressionMatch &match)
{
    const QString name = match.captured(1);
    if (name == u"keep")
        return std::nullopt;
    if (name == u"drop")
        return QString();
    // The result matches tokenExpression again, which shows up any code that searches its own
    // output.
    if (name == u"loop")
        return QStringLiteral("{{X:again}}");
    return u'<' + name + u'>';
}

// A text of many tokens built piece by piece, beside what a renderer must make of it.
struct Rendering {
    QString text;
    QString expected;
};

// Text between tokens: nothing (adjacent tokens), white space, braces that start no token,
// non-ASCII text, a surrogate pair and stray surrogates.
QString filler(QRandomGenerator &random)
{
    // The two stray halves cannot meet and form a valid pair in the built text, since a token that
    // is not empty stands between two fillers. A lone "{" before a token gives "{{{", where the
    // match has to start at the second brace.
    static const QStringList fillers{QString(),
                                     QStringLiteral(" "),
                                     QStringLiteral("\n"),
                                     QStringLiteral("plain words "),
                                     QStringLiteral("{"),
                                     QStringLiteral("}"),
                                     QStringLiteral("caf\u00e9 "),
                                     QStringLiteral("\U0001F600"),
                                     QString(strayHigh),
                                     strayLow + QStringLiteral("x"),
                                     QStringLiteral("{{ VAR:no}} ")};
    // bounded(n) gives 0 to n - 1, so with eleven fillers the index runs from 0 to 10.
    return fillers.at(random.bounded(int(fillers.size())));
}

// `count` tokens from `token` (the token as written and what it becomes), a filler before each
// and after the last, so tokens also stand at the very start, at the very end and side by side.
Rendering render(int count, const std::function<std::pair<QString, QString>(QRandomGenerator &)> &token)
{
    // The fixed seed repeats the same text on every run, so a failure can be reproduced.
    QRandomGenerator random(20240611);
    Rendering rendering;
    // The loop runs count + 1 times and leaves before the last token: a count of 2 gives filler,
    // token, filler, token, filler.
    for (int n = 0; n <= count; ++n) {
        const QString between = filler(random);
        rendering.text += between;
        rendering.expected += between;
        if (n == count)
            break;
        // The callback runs exactly once per token and in text order, so a caller may keep a
        // running index or collect results in it.
        const auto [written, rendered] = token(random);
        rendering.text += written;
        rendering.expected += rendered;
    }
    return rendering;
}

// The result refers into the list, so the list must outlive it and must not be empty. The lambdas
// that return pick() directly hand out a copy, as their return type is deduced without the
// reference.
template <class T> const T &pick(QRandomGenerator &random, const QList<T> &list)
{
    return list.at(random.bounded(int(list.size())));
}

Snippet snippet(const QString &identifier, const QString &content)
{
    Snippet made;
    made.identifier = identifier;
    made.title = identifier;
    made.content = content;
    return made;
}

// The snippet test has the most token forms, five snippets in two spellings. With eleven fillers
// that makes 110 combinations, each drawn about 27 times on average.
constexpr int tokenCount = 3000;

} // namespace

// The renderers replace every match in one pass over the text. What could go wrong there is the
// bookkeeping of ranges: tokens side by side or at either end, replacements of another length,
// empty or themselves shaped like tokens, and stray surrogates (matched on a repaired copy).
class tst_TextMatches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The name needs at least one character, so "{{X:}}" is no token.
        QTest::newRow("no match gives the text") << "plain {{X:}} {{Y:a}}"
                                                 << "plain {{X:}} {{Y:a}}";
        QTest::newRow("whole text one token") << "{{X:a}}"
                                              << "<a>";
        QTest::newRow("tokens side by side, at start and end") << "{{X:a}}{{X:bb}}{{X:c}}"
                                                               << "<a><bb><c>";
        // A kept token must be copied over exactly once, also where it touches a replaced one or
        // ends the text.
        QTest::newRow("kept tokens between replaced ones") << "{{X:keep}}{{X:a}} {{X:keep}}{{X:b}}{{X:keep}}"
                                                           << "{{X:keep}}<a> {{X:keep}}<b>{{X:keep}}";
        QTest::newRow("every token dropped") << "{{X:drop}}{{X:drop}} {{X:drop}}"
                                             << " ";
        QTest::newRow("replacement shaped like a token is not read again") << "{{X:loop}}{{X:loop}}"
                                                                           << "{{X:again}}{{X:again}}";
        // The match starts at the third brace. Taking out "{{X:drop}}" leaves "{{" and "X:a}}",
        // which now read as a token but are not looked at again.
        QTest::newRow("removal joins the text around it into a token") << "{{{{X:drop}}X:a}}"
                                                                       << "{{X:a}}";
        // Outside the tokens the stray halves come back as the same code units, so the unmatched
        // stretches have to be taken from the given text and not from the repaired copy.
        QTest::newRow("stray surrogates before, between and after")
            << strayLow + QStringLiteral("{{X:a}}") + strayHigh + QStringLiteral("{{X:b}}") + strayHigh
            << strayLow + QStringLiteral("<a>") + strayHigh + QStringLiteral("<b>") + strayHigh;
        // Inside a token the callback sees the repaired copy, so the captured name is U+FFFD and
        // the original half is lost in the replacement.
        QTest::newRow("stray surrogate inside a token")
            << QStringLiteral("{{X:") + strayHigh + QStringLiteral("}}")
            << QStringLiteral("<") + QChar(QChar::ReplacementCharacter) + QStringLiteral(">");
        QTest::newRow("surrogate pair inside a token")
            << QStringLiteral("{{X:\U0001F600}}") << QStringLiteral("<\U0001F600>");
    }
    void replace()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QStringList asked;
        const QString replaced =
            TextMatches::replace(tokenExpression, text, [&](const QRegularExpressionMatch &match) {
                asked.append(match.captured(0));
                return tokenReplacement(match);
            });
        QCOMPARE(replaced, expected);
        // Asked once per match, in text order.
        QStringList matches;
        // forEach visits the matches without replacing anything, which gives the list to hold the
        // callback's calls against. A match asked about twice, skipped or taken out of order makes
        // the lists differ.
        TextMatches::forEach(tokenExpression, text, [&](const QRegularExpressionMatch &match) {
            matches.append(match.captured(0));
        });
        QCOMPARE(asked, matches);
    }

    void invalidExpressionFindsNothing()
    {
        // The group is never closed, so the pattern is invalid. The text equals the pattern, so a
        // search that fell back to plain text would find it and be noticed.
        const QRegularExpression broken(QStringLiteral("(unclosed"));
        int visits = 0;
        TextMatches::forEach(broken, QStringLiteral("(unclosed"), [&](const auto &) { ++visits; });
        QCOMPARE(visits, 0);
        // With nothing found, the text comes back unchanged and the callback has no say.
        QCOMPARE(TextMatches::replace(broken, QStringLiteral("(unclosed"), tokenReplacement),
                 QStringLiteral("(unclosed"));
    }

    // Each renderer on a long text of mixed tokens against the text built piece by piece.
    void snippetsRenderPieceByPiece()
    {
        // None of the contents holds a complete snippet reference, since a single one would make
        // the whole rendering fail as nested. The content of half opens a reference that the text
        // behind it may close in the result, and empty makes its reference vanish.
        const QList<Snippet> library{
            snippet(QStringLiteral("greeting"), QStringLiteral("Hello there")),
            snippet(QStringLiteral("empty"), QString()),
            snippet(QStringLiteral("carrier"), QStringLiteral("{{VAR:date}} {{PROMPT:next}}")),
            snippet(QStringLiteral("half"), QStringLiteral("{{SNIPPET:")),
            snippet(QStringLiteral("stray"), QString(strayHigh))};
        const Rendering rendering = render(tokenCount, [&](QRandomGenerator &random) {
            const Snippet &used = pick(random, library);
            // Both spellings have to lead to the same snippet; the second mixes a lower-case word,
            // a line break and an upper-case name.
            const QString written =
                random.bounded(2)
                    ? QStringLiteral("{{SNIPPET:") + used.identifier + QStringLiteral("}}")
                    : QStringLiteral("{{snippet:\n ") + used.identifier.toUpper() + QStringLiteral(" }}");
            return std::pair{written, used.content};
        });
        const auto rendered = SnippetRenderer::render(rendering.text, library);
        QVERIFY(rendered);
        QCOMPARE(*rendered, rendering.expected);
    }

    void snippetRenamePieceByPiece()
    {
        const Rendering rendering = render(tokenCount, [](QRandomGenerator &random) {
            // Every branch returns a pair of two QStrings, as the lambda's return type is deduced
            // and must agree. The default branch covers the value 2, a reference whose name does
            // not match.
            switch (random.bounded(3)) {
            case 0:
                return std::pair{QStringLiteral("{{Snippet: Old-Name }}"),
                                 QStringLiteral("{{SNIPPET:new-name}}")};
            case 1:
                return std::pair{QStringLiteral("{{SNIPPET:old-name}}"),
                                 QStringLiteral("{{SNIPPET:new-name}}")};
            default:
                return std::pair{QStringLiteral("{{SNIPPET:other}}"), QStringLiteral("{{SNIPPET:other}}")};
            }
        });
        QCOMPARE(SnippetRenderer::renameReferences(rendering.text, QStringLiteral("old-name"),
                                                   QStringLiteral("new-name")),
                 rendering.expected);
    }

    void variablesResolvePieceByPiece()
    {
        // An empty value is still a value: the project-name variable is replaced by nothing,
        // unlike an unknown variable, which stays.
        const PromptVariableResolver::Values automatic{
            {QStringLiteral("date"), QStringLiteral("March 7, 2025")},
            {QStringLiteral("project-name"), QString()}};
        // The value of topic-name is itself a variable. It must be inserted as it stands and not
        // be resolved to the date.
        const PromptVariableResolver::Values users{
            {QStringLiteral("topic-name"), QStringLiteral("{{VAR:date}}")},
            {QStringLiteral("tone"), QStringLiteral("dry")}};
        // Names are trimmed, lower-cased and have inner white space turned into a hyphen, so "
        // Topic\tName " finds "topic-name". Unknown and blank names stay as written.
        const QList<std::pair<QString, QString>> variables{
            {QStringLiteral("{{VAR:date}}"), QStringLiteral("March 7, 2025")},
            {QStringLiteral("{{VAR:Project Name}}"), QString()},
            {QStringLiteral("{{VAR: Topic\tName }}"), QStringLiteral("{{VAR:date}}")},
            {QStringLiteral("{{VAR:TONE}}"), QStringLiteral("dry")},
            {QStringLiteral("{{VAR:unknown}}"), QStringLiteral("{{VAR:unknown}}")},
            {QStringLiteral("{{VAR: }}"), QStringLiteral("{{VAR: }}")}};
        const Rendering rendering =
            render(tokenCount, [&](QRandomGenerator &random) { return pick(random, variables); });
        QCOMPARE(PromptVariableResolver::substitute(rendering.text, automatic, users), rendering.expected);
    }

    void tokensAreRemovedPieceByPiece()
    {
        // Filled by the callback while render() builds the text, so it is complete only once
        // render() has returned.
        QList<PromptWorkflowCommand> expectedCommands;
        qint64 index = 0;
        const Rendering rendering = render(tokenCount, [&](QRandomGenerator &random) {
            // Counted before the choice is made, so rejected tokens move the index on too. If the
            // first two tokens are a rejected one and a prompt, the prompt's command carries index
            // 1.
            const qint64 ordinal = index++;
            switch (random.bounded(4)) {
            case 0:
                // The command holds the code in lower case beside the token exactly as it was
                // written.
                expectedCommands.append({PromptWorkflowCommand::Kind::prompt(QStringLiteral("next-step")),
                                         QStringLiteral("{{Prompt: Next-Step }}"), ordinal});
                return std::pair{QStringLiteral("{{Prompt: Next-Step }}"), QString()};
            case 1:
                // White space between the braces and the word is accepted here, a line break
                // included, which snippet references do not allow.
                expectedCommands.append(
                    {PromptWorkflowCommand::Kind::chain({QStringLiteral("a1"), QStringLiteral("b2")}),
                     QStringLiteral("{{\n chain:A1|b2}}"), ordinal});
                return std::pair{QStringLiteral("{{\n chain:A1|b2}}"), QString()};
            case 2:
                // Rejected: the code is too short. It stays and still uses up its index.
                return std::pair{QStringLiteral("{{PROMPT:x}}"), QStringLiteral("{{PROMPT:x}}")};
            default:
                // An empty code between two bars rejects the whole chain, not just that entry.
                return std::pair{QStringLiteral("{{CHAIN:a1||b2}}"), QStringLiteral("{{CHAIN:a1||b2}}")};
            }
        });
        const PromptWorkflowParseResult parsed = ExecutionTokenParser::parse(rendering.text);
        // The parser trims the remaining text as a whole. White space left where tokens were
        // removed in the middle stays.
        QCOMPARE(parsed.promptText, rendering.expected.trimmed());
        QCOMPARE(parsed.commands.size(), expectedCommands.size());
        QVERIFY(parsed.commands == expectedCommands);
        // Listing the commands without removing them must agree with the parser in order, codes
        // and indexes.
        QVERIFY(ExecutionTokenParser::commands(rendering.text) == expectedCommands);
    }

    void codesAreRewrittenPieceByPiece()
    {
        // The keys are in lower case, while the tokens below spell the codes in mixed case. One
        // replacement is longer than the old code and the other shorter.
        const QMap<QString, QString> newCodes{
            {QStringLiteral("old-one"), QStringLiteral("much-longer-new-code")},
            {QStringLiteral("b2"), QStringLiteral("c")}};
        // A replaced chain entry loses its spaces and an unmapped one keeps them: " a1 " stays, "
        // B2 " becomes "c". The word is written in capitals even where no code changes. The last
        // token stays whole, although its tail taken alone would be a token for b2, which has a
        // new code.
        const QList<std::pair<QString, QString>> tokens{
            {QStringLiteral("{{Prompt: Old-One }}"), QStringLiteral("{{PROMPT:much-longer-new-code}}")},
            {QStringLiteral("{{ chain: a1 | B2 }}"), QStringLiteral("{{CHAIN: a1 |c}}")},
            {QStringLiteral("{{prompt:keep-me}}"), QStringLiteral("{{PROMPT:keep-me}}")},
            {QStringLiteral("{{PROMPT:{{PROMPT:b2}}"), QStringLiteral("{{PROMPT:{{PROMPT:b2}}")}};
        const Rendering rendering =
            render(tokenCount, [&](QRandomGenerator &random) { return pick(random, tokens); });
        QCOMPARE(PromptReferenceRewriter::rewrite(rendering.text, newCodes), rendering.expected);
    }
};

QTEST_GUILESS_MAIN(tst_TextMatches)
#include "tst_TextMatches.moc"
