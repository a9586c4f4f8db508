/*
 * Checks how references written {{SNIPPET:name}} are replaced by stored contents, listed, detected
 * and renamed, in plain text as well as in the text and output path of a Prompt. Most tests are
 * table driven: Qt Test runs the _data slot first and then calls the slot of the same name once
 * per row, where QFETCH reads the columns by name. Rendering gives either a text or an error, and
 * outcome() folds both into one string so that a table needs a single expected column. Each test
 * builds its own snippets and prompts, and the last one makes the same static calls from several
 * threads.
 */
#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Models/SnippetRenderer.h"

#include <QTest>

#include <thread>
#include <vector>

using Snippets = QList<Snippet>;
// Table cells travel through QVariant, so the list type has to be known to Qt's meta-type system
// before addColumn and QFETCH can carry it. The macro belongs at global scope, hence its place
// before the anonymous namespace.
Q_DECLARE_METATYPE(Snippets)

namespace {

// The identifier is stored exactly as passed, neither trimmed nor lower-cased, so a row can hold a
// key such as " Greeting " and show that the renderer normalizes it.
Snippet snippet(const QString &identifier, const QString &content)
{
    Snippet made;
    made.identifier = identifier;
    made.title = identifier;
    made.content = content;
    return made;
}

// The rendered text, or the error's description behind "error: ".
QString outcome(const Expected<QString, SnippetRenderer::RenderError> &rendered)
{
    // error() is read on failure only and the value on success only. A rendered text that itself
    // began with "error: " would look like a failure, so keep such contents out of the rows.
    return rendered ? *rendered : QStringLiteral("error: ") + rendered.error().description();
}

// The message names the outer snippet, intro, and not the outro it refers to.
const QString nestedIntro = QStringLiteral(
    "error: Snippet intro contains another snippet reference. Snippets cannot contain other snippets.");

} // namespace

class tst_SnippetRenderer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void render_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Snippets>("snippets");
        QTest::addColumn<QString>("expected");

        // Three entries matter beyond plain lookups: intro holds a complete reference and so
        // cannot be rendered, blank-ref holds one with a blank name, and open holds bare braces
        // that can join up with the text behind them.
        const Snippets library{snippet("greeting", "Hello there"),
                               snippet("outro", "Bye"),
                               snippet("intro", "Start {{SNIPPET:outro}}"),
                               snippet("carrier", "On {{VAR:date}} run {{PROMPT:next-step}}"),
                               snippet("blank-ref", "a {{SNIPPET: }} b"),
                               snippet("open", "{{")};

        // The word SNIPPET matches in any letter case, and the name is trimmed and lower-cased
        // before the lookup: " Greeting " becomes "greeting".
        QTest::newRow("word and name in any case, name trimmed")
            << "Say {{snippet: Greeting }}!" << library << "Say Hello there!";
        // The stored side is normalized in the same way, so neither spelling has to match the
        // other exactly.
        QTest::newRow("stored identifier in another case")
            << "{{SNIPPET:greeting}}" << Snippets{snippet(" Greeting ", "Hi")} << "Hi";
        QTest::newRow("name over line breaks") << "{{SNIPPET:\ngreeting\n}}" << library << "Hello there";
        // The first reference shrinks from 17 characters to 3 and the second from 20 to 11, so
        // positions found in the source text do not fit the result. A replacement working with
        // stale offsets would cut the later references wrongly.
        QTest::newRow("several references of changing length")
            << "A {{SNIPPET:outro}} B {{SNIPPET:greeting}} C {{SNIPPET:outro}}" << library
            << "A Bye B Hello there C Bye";
        // Braces, word and colon must touch. White space is accepted inside the name alone, and
        // text that is no reference comes back unchanged instead of failing.
        QTest::newRow("space after the braces is no reference")
            << "{{ SNIPPET:greeting}} {{SNIPPET :greeting}}" << library
            << "{{ SNIPPET:greeting}} {{SNIPPET :greeting}}";
        QTest::newRow("no references, no snippets")
            << "Plain {{VAR:x}} text" << Snippets{} << "Plain {{VAR:x}} text";
        // The error quotes the name in the case it was written in, not the lower-cased key used
        // for the lookup.
        QTest::newRow("missing snippet")
            << "Regards, {{SNIPPET:Sign-Off}}" << library << "error: Missing snippet: Sign-Off";
        // A single space is enough to make a reference. Trimming leaves an empty name, which no
        // snippet here has, so the message ends right after its colon and space.
        QTest::newRow("blank name") << "{{SNIPPET: }}" << library << "error: Missing snippet: ";
        // The snippet outro exists and could be filled in, yet one level of nesting is already
        // refused.
        QTest::newRow("nested snippet even when the inner one exists")
            << "{{SNIPPET:intro}}" << library << nestedIntro;
        // Read this row with the next one: of several bad references the last in the text decides
        // the error, whatever its kind. Here intro stands last, so its nesting is reported
        // although nowhere is missing as well.
        QTest::newRow("nesting reported before an earlier missing one")
            << "{{SNIPPET:nowhere}} then {{SNIPPET:intro}}" << library << nestedIntro;
        QTest::newRow("the last bad reference is reported")
            << "{{SNIPPET:intro}} then {{SNIPPET:Nowhere}}" << library << "error: Missing snippet: Nowhere";
        // Inside a snippet's content a blank reference does not count as nesting and is inserted
        // as it stands, whereas the same characters in the rendered text itself are an error.
        QTest::newRow("a blank inner reference is no nesting")
            << "{{SNIPPET:blank-ref}}" << library << "a {{SNIPPET: }} b";
        QTest::newRow("variables and tokens of a snippet are left for later")
            << "{{SNIPPET:carrier}}" << library << "On {{VAR:date}} run {{PROMPT:next-step}}";
        // The reference to open turns into "{{", which joins the rest into "{{SNIPPET:greeting}}".
        // That new reference must stay unrendered, because the result is not searched a second
        // time.
        QTest::newRow("inserted content is not scanned again")
            << "{{SNIPPET:open}}SNIPPET:greeting}}" << library << "{{SNIPPET:greeting}}";
        // "sig" and " SIG " share the key "sig", and the entry further back in the list replaces
        // the earlier one.
        QTest::newRow("later snippet wins on equal keys")
            << "{{SNIPPET:sig}}" << Snippets{snippet("sig", "first"), snippet(" SIG ", "second")} << "second";
        // A stray surrogate is malformed text, but it must not hide the references around it.
        QTest::newRow("stray surrogate elsewhere in the text")
            << QStringLiteral("{{SNIPPET:greeting}} ") + QChar(0xD800) << library
            << QStringLiteral("Hello there ") + QChar(0xD800);
        // The stored spaces show up in the message as double blanks. No snippet x exists, so
        // nesting is judged from the content and not from whether the inner name can be found.
        QTest::newRow("nested error names the identifier as stored")
            << "{{SNIPPET:intro}}" << Snippets{snippet(" Intro ", "{{snippet:x}}")}
            << "error: Snippet  Intro  contains another snippet reference. Snippets cannot contain other "
               "snippets.";
    }
    void render()
    {
        QFETCH(QString, text);
        QFETCH(Snippets, snippets);
        QFETCH(QString, expected);
        QCOMPARE(outcome(SnippetRenderer::render(text, snippets)), expected);
    }

    void errorsCompareByCaseAndText()
    {
        using Error = SnippetRenderer::RenderError;
        QVERIFY(Error::missingSnippet("a") == Error::missingSnippet("a"));
        QVERIFY(Error::missingSnippet("a") != Error::missingSnippet("A"));
        // The same text under another kind of error must not compare equal.
        QVERIFY(Error::missingSnippet("a") != Error::nestedSnippet("a"));
        const auto rendered = SnippetRenderer::render("{{SNIPPET: Sign-Off }}", {});
        // QVERIFY leaves the test when it fails, so error() on the next line is reached just for a
        // result that holds one.
        QVERIFY(!rendered);
        QVERIFY(rendered.error() == Error::missingSnippet("Sign-Off"));
    }

    void renderPrompt()
    {
        const Snippets library{snippet("dir", "~/Reports"),
                               snippet("body", "Summarize {{VAR:input-file-name}}")};
        Prompt prompt;
        prompt.name = "Weekly";
        prompt.promptText = "{{SNIPPET:body}}";
        prompt.outputFilePath = "{{SNIPPET:dir}}/out.md";

        const Expected<Prompt, SnippetRenderer::RenderError> rendered =
            SnippetRenderer::renderPrompt(prompt, library);
        QVERIFY(rendered);
        // Starting from a copy of the prompt makes the comparison cover the untouched fields too:
        // rendering may change the text and the output path and nothing else.
        Prompt expected = prompt;
        expected.promptText = "Summarize {{VAR:input-file-name}}";
        expected.outputFilePath = "~/Reports/out.md";
        QCOMPARE(*rendered, expected);

        // A prompt without an output path must come back without one, not with an empty path.
        prompt.outputFilePath.reset();
        const auto withoutPath = SnippetRenderer::renderPrompt(prompt, library);
        QVERIFY(withoutPath);
        QVERIFY(!withoutPath->outputFilePath.has_value());

        // The text comes first: its error wins over one in the output path.
        prompt.promptText = "{{SNIPPET:text-missing}}";
        prompt.outputFilePath = "{{SNIPPET:path-missing}}";
        QCOMPARE(SnippetRenderer::renderPrompt(prompt, library).error().description(),
                 QStringLiteral("Missing snippet: text-missing"));
        // With no reference left in the text, the error in the output path comes through.
        prompt.promptText = "fine";
        QCOMPARE(SnippetRenderer::renderPrompt(prompt, library).error().description(),
                 QStringLiteral("Missing snippet: path-missing"));
    }

    void referencedNames_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("names");
        // The names of all texts run into one list. "Greeting" and "greeting" both stay, so a
        // caller who wants distinct snippets has to fold case and drop repeats itself.
        QTest::newRow("trimmed, case kept, repeats kept, in text order")
            << QStringList{"{{snippet: Greeting }} {{SNIPPET:outro}}", "none", "{{SNIPPET:greeting}}"}
            << QStringList{"Greeting", "outro", "greeting"};
        // Unlike rendering, which fails on a blank name, the listing skips it.
        QTest::newRow("blank names left out") << QStringList{"{{SNIPPET: }} {{SNIPPET:\n}}"} << QStringList{};
        QTest::newRow("name over lines") << QStringList{"{{SNIPPET:a\nb}}"} << QStringList{"a\nb"};
        // None of the three counts: a space after the braces, no character at all for a name, and
        // no closing braces.
        QTest::newRow("not references")
            << QStringList{"{{ SNIPPET:a}} {{SNIPPET:}} {{SNIPPET:a"} << QStringList{};
    }
    void referencedNames()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, names);
        QCOMPARE(SnippetRenderer::referencedNames(texts), names);
    }

    void referencedNamesOfPrompt()
    {
        Prompt prompt;
        prompt.promptText = "{{SNIPPET:body}} {{SNIPPET:sig}}";
        prompt.outputFilePath = "{{SNIPPET:dir}}/x.md";
        // The names from the text come before those from the output path.
        const QStringList all{"body", "sig", "dir"};
        QCOMPARE(SnippetRenderer::referencedNames(prompt), all);
        prompt.outputFilePath.reset();
        const QStringList textOnly{"body", "sig"};
        QCOMPARE(SnippetRenderer::referencedNames(prompt), textOnly);
    }

    // Whenever rendering would look a name up, including a blank one that then fails as missing.
    void hasReferences_data()
    {
        // An empty outputPath cell stands for a prompt without an output path, see the check in
        // hasReferences().
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outputPath");
        QTest::addColumn<bool>("expected");
        QTest::newRow("plain text and variables") << "Sort {{VAR:date}} {{ SNIPPET:a}}"
                                                  << "" << false;
        QTest::newRow("in the text, any letter case") << "x {{snippet:Body}}"
                                                      << "" << true;
        QTest::newRow("only in the output path") << "x"
                                                 << "{{SNIPPET:dir}}/out.md" << true;
        QTest::newRow("a blank name") << "{{SNIPPET: }}"
                                      << "" << true;
        QTest::newRow("unclosed or empty") << "{{SNIPPET:}} {{SNIPPET:a"
                                           << "{{SNIPPET:" << false;
    }
    void hasReferences()
    {
        QFETCH(QString, text);
        QFETCH(QString, outputPath);
        QFETCH(bool, expected);
        Prompt prompt;
        prompt.promptText = text;
        if (!outputPath.isEmpty())
            prompt.outputFilePath = outputPath;
        QCOMPARE(SnippetRenderer::hasReferences(prompt), expected);
        // Without a reference the library's snippets cannot change what rendering gives.
        if (!expected) {
            // The library holds "a", the very name in the rows' near-references "{{ SNIPPET:a}}"
            // and "{{SNIPPET:a". Were one of them treated as a reference, the two results would
            // differ or the bare rendering would fail.
            const auto bare = SnippetRenderer::renderPrompt(prompt, {});
            const auto withLibrary = SnippetRenderer::renderPrompt(prompt, {snippet("a", "A")});
            QVERIFY(bare && withLibrary);
            QCOMPARE(*bare, *withLibrary);
        }
    }

    void renameReferences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("oldIdentifier");
        QTest::addColumn<QString>("newIdentifier");
        QTest::addColumn<QString>("expected");
        // A match is rewritten as a whole into the form {{SNIPPET:name}}, which also drops the
        // inner spaces and the mixed case of the word.
        QTest::newRow("matching reference rewritten, other kept")
            << "See {{Snippet: Old-Name }} and {{SNIPPET:other}}"
            << "old-name"
            << "new-name"
            << "See {{SNIPPET:new-name}} and {{SNIPPET:other}}";
        QTest::newRow("old identifier compared trimmed and lower-cased")
            << "{{snippet:\nSIG\n}} {{SNIPPET:sig}}x"
            << " Sig "
            << "email-signature"
            << "{{SNIPPET:email-signature}} {{SNIPPET:email-signature}}x";
        // The old identifier is normalized for the comparison, but the new one is neither trimmed
        // nor lower-cased.
        QTest::newRow("new identifier written as passed") << "{{SNIPPET:sig}}"
                                                          << "sig"
                                                          << " Odd Name "
                                                          << "{{SNIPPET: Odd Name }}";
        QTest::newRow("stray surrogate elsewhere in the text")
            << QChar(0xDC00) + QStringLiteral(" {{SNIPPET:sig}}") << "sig"
            << "new" << QChar(0xDC00) + QStringLiteral(" {{SNIPPET:new}}");
        // A reference to another snippet keeps its lower-case word and its spaces, so the
        // rewriting into the standard form happens on a match alone.
        QTest::newRow("no match leaves the text as it is") << "{{ SNIPPET:sig}} {{snippet: other }}"
                                                           << "sig"
                                                           << "new"
                                                           << "{{ SNIPPET:sig}} {{snippet: other }}";
    }
    void renameReferences()
    {
        QFETCH(QString, text);
        QFETCH(QString, oldIdentifier);
        QFETCH(QString, newIdentifier);
        QFETCH(QString, expected);
        QCOMPARE(SnippetRenderer::renameReferences(text, oldIdentifier, newIdentifier), expected);
    }

    void worksOnSeveralThreadsAtOnce()
    {
        const Snippets library{snippet("greeting", "Hello"), snippet("outro", "Bye")};
        const QString text = QStringLiteral("{{SNIPPET:greeting}}, world. {{snippet: Outro }}");
        // One slot per thread, sized before the first thread starts: each thread writes its own
        // element and the vector does not move, so no lock is needed.
        std::vector<int> failures(4, 0);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < failures.size(); ++t) {
            // The index is captured by value because the loop goes on changing t while the thread
            // runs; everything else is shared by reference and, apart from the failure slots, just
            // read.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 500; ++i) {
                    const auto rendered = SnippetRenderer::render(text, library);
                    if (!rendered || *rendered != u"Hello, world. Bye" ||
                        SnippetRenderer::renameReferences(text, "outro", "end") !=
                            u"{{SNIPPET:greeting}}, world. {{SNIPPET:end}}")
                        ++failures[t];
                }
            });
        }
        // Joining comes before the counts are read and before the locals the threads refer to go
        // away. Destroying a std::thread that is still joinable would end the program.
        for (std::thread &thread : threads)
            thread.join();
        // The comparison waits until here because QCOMPARE returns from the function it stands in,
        // which inside the lambda would be the thread's body and not the test.
        for (const int failed : failures)
            QCOMPARE(failed, 0);
    }
};

// Supplies main() with a core application and no GUI. The .moc include behind it is needed because
// a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_SnippetRenderer)
#include "tst_SnippetRenderer.moc"
