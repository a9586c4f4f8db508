// The snippet editor without widgets, over a real encrypted library and a clock the test moves:
// the code that follows the title and its lock, the code messages, what an autosave stores and
// when, the "Saved" notice, the usage list, and that nothing typed is lost on leaving a snippet.
#include "Models/PromptChainCode.h"
#include "Services/Shell/AppState.h"
#include "SnippetLibraryFixture.h"
#include "Views/Snippets/SnippetEditorModel.h"
#include "Views/Style/Motion.h"
#include "support/LogRecorder.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_SnippetEditorModel : public QObject {
    Q_OBJECT

    std::unique_ptr<SnippetLibraryFixture> f;
    std::unique_ptr<Motion> motion;
    std::unique_ptr<SnippetEditorModel> editor;

    void open(const Snippet &snippet)
    {
        editor->showSnippet(f->select(snippet));
        nextTurn();
    }
    // The queued calls of this turn: the guard flags clear, left snippets are stored.
    static void nextTurn() { QCoreApplication::processEvents(); }
    // The delay passes: the event loop has turned meanwhile.
    void autosave()
    {
        nextTurn();
        f->clock.advance(SnippetEditorModel::saveDelay.count());
    }
    int writes() const { return int(f->posted.count(NotificationHub::promptsDidChange + u" -"_s)); }
    Snippet stored(const Snippet &snippet) const { return *f->storedSnippet(snippet.id); }
    // A snippet of our own, unlocked, its code its title's slug.
    Snippet unlockedSnippet(const QString &title)
    {
        f->snippets.createSnippet();
        Snippet snippet = *f->snippets.selectedSnippet();
        snippet.title = title;
        snippet.identifier = PromptChainCode::slug(title);
        if (!f->library.snippetRepository().saveSnippet(snippet))
            qFatal("the test snippet could not be stored");
        f->snippets.reload();
        return *f->storedSnippet(snippet.id);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SnippetLibraryFixture>();
        motion = std::make_unique<Motion>();
        editor = std::make_unique<SnippetEditorModel>(f->snippets, f->clock, f->hub, f->appState, *motion);
    }
    void cleanup()
    {
        editor.reset();
        nextTurn();
        motion.reset();
        f.reset();
    }

    // An unlocked code follows the title at each keystroke.
    void anUnlockedCodeFollowsTheTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("code");
        QTest::newRow("two words") << u"Meeting Notes"_s << u"meeting-notes"_s;
        QTest::newRow("accents and width") << u"Café Ｒeport"_s << u"cafe-report"_s;
        QTest::newRow("empty title") << QString() << u"untitled-prompt"_s;
    }
    void anUnlockedCodeFollowsTheTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, code);
        open(unlockedSnippet(u"Draft"_s));
        editor->setTitle(u"M"_s);
        QCOMPARE(editor->edited().identifier, u"m"_s);
        editor->setTitle(title);
        QCOMPARE(editor->edited().identifier, code);
        QVERIFY(!editor->edited().isCodeLocked);
        // The flag clears on the next turn, not before.
        QVERIFY(editor->isUpdatingCodeFromTitle());
        nextTurn();
        QVERIFY(!editor->isUpdatingCodeFromTitle());
    }

    // Pasting the slug or the stored code leaves the code unlocked; the first other keystroke
    // locks it for good, and later titles leave it alone.
    void theLockRules()
    {
        const Snippet draft = unlockedSnippet(u"Draft Notes"_s);
        open(draft);
        editor->setTitle(u"Weekly Report"_s);
        nextTurn();
        editor->setCode(u"weekly-report"_s);
        editor->setCode(u"draft-notes"_s);
        QVERIFY(!editor->edited().isCodeLocked);
        // A capital turns lower-case at once; "weekly-reporT" is neither slug nor stored code.
        editor->setCode(u"weekly-reporT"_s);
        QCOMPARE(editor->edited().identifier, u"weekly-report"_s);
        QVERIFY(!editor->edited().isCodeLocked);
        editor->setCode(u"weekly-repor"_s);
        QVERIFY(editor->edited().isCodeLocked);
        editor->setCode(u"weekly-report"_s);
        QVERIFY(editor->edited().isCodeLocked);
        editor->setTitle(u"Something Else"_s);
        QCOMPARE(editor->edited().identifier, u"weekly-report"_s);
        // During hydration nothing derives or locks.
        open(stored(draft));
        QVERIFY(!editor->isHydrating());
    }

    void aBadCodeSavesTheRestAndKeepsTheStoredCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("capital and space: lower-cased, then the characters")
            << u"Tone Guide"_s
            << u"Snippet code can only contain lowercase letters, numbers, dashes, and underscores."_s;
        QTest::newRow("trailing space")
            << u"tone "_s << u"Snippet code cannot start or end with whitespace."_s;
        QTest::newRow("too short") << u"t"_s << u"Snippet code must be 2-64 characters."_s;
        QTest::newRow("another snippet's")
            << u"signature"_s << u"A snippet with code signature already exists."_s;
    }
    // A code that may not be stored shows its message; the other fields still save through the
    // update, and the stored code stays.
    void aBadCodeSavesTheRestAndKeepsTheStoredCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        open(f->library.toneGuide);
        editor->setCode(code);
        QCOMPARE(editor->snippetCodeError(), std::optional<QString>(message));
        editor->setTitle(u"Voice"_s);
        editor->setContent(u"Plain words."_s);
        autosave();
        const Snippet after = stored(f->library.toneGuide);
        QCOMPARE(after.title, u"Voice"_s);
        QCOMPARE(after.content, u"Plain words."_s);
        QCOMPARE(after.identifier, u"tone-guide"_s);
        QCOMPARE(editor->edited().identifier, code.toLower());
        QCOMPARE(editor->snippetCodeError(), std::optional<QString>(message));
        QVERIFY(editor->showNotice());
        // The copy text is the trimmed, lower-cased code, also when invalid.
        QCOMPARE(editor->snippetUsageText(), u"{{SNIPPET:"_s + code.trimmed().toLower() + u"}}"_s);
    }

    // An unlocked code equal to its title's slug may clash (storage makes it unique); a locked one
    // may not.
    void theDuplicateException()
    {
        open(unlockedSnippet(u"Draft"_s));
        editor->setTitle(u"Signature"_s);
        QCOMPARE(editor->edited().identifier, u"signature"_s);
        QVERIFY(!editor->snippetCodeError());
        nextTurn();
        editor->setCode(u"signatur"_s);
        editor->setCode(u"signature"_s);
        QVERIFY(editor->edited().isCodeLocked);
        QCOMPARE(editor->snippetCodeError(),
                 std::optional<QString>(u"A snippet with code signature already exists."_s));
    }

    // A valid code goes through the coded save; the stored copy replaces the working copy, and a
    // code storage made unique is taken over and locked by the next save.
    void aValidCodeSavesAndTakesTheStoredCopy()
    {
        const Snippet draft = unlockedSnippet(u"Draft"_s);
        open(draft);
        editor->setTitle(u"Signature"_s);
        autosave();
        QCOMPARE(writes(), 1);
        Snippet after = stored(draft);
        QCOMPARE(after.identifier, u"signature-2"_s);
        QVERIFY(!after.isCodeLocked);
        QCOMPARE(editor->edited().identifier, u"signature-2"_s);
        QVERIFY(editor->edited().isCodeLocked);
        QVERIFY(editor->isSaveScheduled());
        autosave();
        after = stored(draft);
        QCOMPARE(after.identifier, u"signature-2"_s);
        QVERIFY(after.isCodeLocked);
        QCOMPARE(editor->edited(), editor->lastPersistedSnippet());
        // Settled: nothing more is stored.
        const int settled = writes();
        autosave();
        QCOMPARE(writes(), settled);
    }

    void nothingOrAChangeUndoneStoresNothing()
    {
        open(f->library.toneGuide);
        const QDateTime storedAt = stored(f->library.toneGuide).updatedAt;
        autosave();
        editor->setTitle(u"Tone guides"_s);
        f->clock.advance(200);
        editor->setTitle(u"Tone guide"_s);
        editor->setContent(u"changed"_s);
        editor->setContent(f->library.toneGuide.content);
        autosave();
        QCOMPARE(writes(), 0);
        QVERIFY(!editor->showNotice());
        QCOMPARE(stored(f->library.toneGuide).updatedAt, storedAt);
    }

    // Each save ends "Saved" 1.2 s after itself: two saves 0.5 s apart end it 1.2 s after the first.
    void theSavedNotice()
    {
        open(f->library.toneGuide);
        QSignalSpy notice(editor.get(), &SnippetEditorModel::savedNoticeChanged);
        editor->setTitle(u"One"_s);
        autosave();
        QVERIFY(editor->showNotice());
        QCOMPARE(notice.last().at(1).toBool(), true); // animated
        f->clock.advance(100);
        editor->setTitle(u"Two"_s);
        autosave();
        QCOMPARE(writes(), 2);
        f->clock.advance(1200 - 500 - 1);
        QVERIFY(editor->showNotice());
        f->clock.advance(1);
        QVERIFY(!editor->showNotice());

        // With reduce motion the notice is not animated.
        motion->setReduceMotion(true);
        editor->setTitle(u"Three"_s);
        autosave();
        QCOMPARE(notice.last().at(1).toBool(), false);
    }

    void aFailedSaveHidesSavedAndShowsTheMessage()
    {
        open(f->library.toneGuide);
        editor->setTitle(u"One"_s);
        autosave();
        QVERIFY(editor->showNotice());
        QVERIFY(f->library.exec(u"CREATE TRIGGER no_update BEFORE UPDATE ON snippets BEGIN SELECT "
                                u"RAISE(ABORT, 'read-only library'); END"_s));
        QSignalSpy message(editor.get(), &SnippetEditorModel::validationMessageChanged);
        editor->setTitle(u"Two"_s);
        autosave();
        QVERIFY(!editor->showNotice());
        QVERIFY(editor->validationMessage());
        QVERIFY(editor->validationMessage()->contains(u"read-only library"_s));
        QCOMPARE(message.size(), 1);
        QCOMPARE(stored(f->library.toneGuide).title, u"One"_s);
        // The last stored copy stays: the next autosave tries again.
        QCOMPARE(editor->lastPersistedSnippet().title, u"One"_s);
    }

    // The content is stored exactly as the editor gives it; coming back shows it and stores
    // nothing new. The source is read only when the editor reported an edit.
    void theContentRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("numbered list") << u"1. First\n2. Second\n10. Tenth\n"_s;
        QTest::newRow("markdown") << u"# Heading\n\n**bold** and _italic_ with `code`\n\n- a\n- b"_s;
        QTest::newRow("trailing spaces") << u"line with two spaces  \nnext\t\n\n\n"_s;
        QTest::newRow("unicode") << u"Grüße 👋🏽 — «quotes» 日本語\r\nCRLF"_s;
    }
    void theContentRoundTrip()
    {
        QFETCH(QString, text);
        QString editorText = f->library.toneGuide.content;
        int reads = 0;
        editor->setContentSource([&] {
            ++reads;
            return editorText;
        });
        open(f->library.toneGuide);
        editorText = text;
        editor->contentEdited();
        autosave();
        QCOMPARE(stored(f->library.toneGuide).content.toUtf8(), text.toUtf8());
        QCOMPARE(reads, 1);
        editorText = f->library.signature.content;
        open(f->library.signature);
        editorText = text;
        open(stored(f->library.toneGuide));
        QCOMPARE(editor->edited().content, text);
        const int before = writes();
        autosave();
        editor.reset();
        nextTurn();
        QCOMPARE(writes(), before);
        QCOMPARE(reads, 1);
    }

    // A snippet that names another is stored (a backup carries it, the run refuses it), and the
    // editor says so as soon as it reads the content: at the autosave and when the snippet loads.
    void aSnippetNamingAnotherIsStoredAndSaidAtOnce()
    {
        QString editorText = f->library.toneGuide.content;
        editor->setContentSource([&] { return editorText; });
        QSignalSpy changed(editor.get(), &SnippetEditorModel::contentErrorChanged);
        open(f->library.toneGuide);
        QVERIFY(!editor->contentError());
        editorText = u"Best regards, {{SNIPPET:signature}}"_s;
        editor->contentEdited();
        autosave();
        QCOMPARE(stored(f->library.toneGuide).content, editorText);
        QVERIFY(editor->contentError());
        QVERIFY(editor->contentError()->contains(u"Snippets cannot contain other snippets"_s));

        // Loaded again, it says so at once; a blank reference names nothing and is no nesting.
        open(f->library.signature);
        QVERIFY(!editor->contentError());
        open(stored(f->library.toneGuide));
        QVERIFY(editor->contentError());
        editor->setContent(u"a {{SNIPPET: }} b"_s);
        QVERIFY(!editor->contentError());
        QCOMPARE(changed.size(), 4);
    }

    // By name, letter case ignored, stable among equal names, an empty name first; a reference
    // only in the output file path counts.
    void theUsageList()
    {
        const Prompt beta = f->addPrompt(u"beta"_s, u"{{SNIPPET:tone-guide}}"_s);
        const Prompt alphaUpper = f->addPrompt(u"Alpha"_s, u"{{snippet: Tone-Guide }}"_s);
        const Prompt alphaLower = f->addPrompt(u"alpha"_s, u"plain"_s, u"out/{{SNIPPET:tone-guide}}.md"_s);
        const Prompt unnamed = f->addPrompt(QString(), u"{{SNIPPET:tone-guide}}"_s);
        f->addPrompt(u"Other"_s, u"{{SNIPPET:signature}}"_s);
        open(f->library.toneGuide);
        QList<QUuid> ids;
        for (const Prompt &prompt : editor->usagePrompts())
            ids.append(prompt.id);
        QCOMPARE(ids.size(), 4);
        QCOMPARE(ids.first(), unnamed.id);
        QCOMPARE(ids.last(), beta.id);
        // The two alphas keep storage's order between themselves.
        const auto fromStorage = f->library.snippetRepository().promptsUsingSnippet(u"tone-guide"_s);
        QList<QUuid> alphas;
        for (const Prompt &prompt : *fromStorage)
            if (prompt.id == alphaUpper.id || prompt.id == alphaLower.id)
                alphas.append(prompt.id);
        QCOMPARE(ids.mid(1, 2), alphas);
        QCOMPARE(editor->referenceCount(), 4);

        // Typing a code changes the count at once and the list only at its refresh points.
        editor->setCode(u"signature"_s);
        QCOMPARE(editor->referenceCount(), 1);
        QCOMPARE(editor->usagePrompts().size(), 4);
        f->hub.post(NotificationHub::promptsDidChange);
        QCOMPARE(editor->usagePrompts().size(), 1);

        // Opening a row shows the prompt.
        editor->openPrompt(beta.id);
        QCOMPARE(f->appState.selectedPromptID(), beta.id);
    }

    // A pending edit is stored when the editor leaves its snippet: for another snippet (the
    // selection stays with that one), when torn down, and at quit.
    void aPendingEditIsNeverLost_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("another snippet") << u"switch"_s;
        QTest::newRow("torn down") << u"teardown"_s;
        QTest::newRow("quit") << u"quit"_s;
    }
    void aPendingEditIsNeverLost()
    {
        QFETCH(QString, leave);
        QString editorText = f->library.toneGuide.content;
        editor->setContentSource([&] { return editorText; });
        open(f->library.toneGuide);
        editor->setTitle(u"Voice"_s);
        editor->setCode(u"Bad Code"_s); // invalid: the update path keeps the stored code
        editorText = u"typed just now"_s;
        editor->contentEdited();
        QVERIFY(editor->isSaveScheduled());
        if (leave == u"switch") {
            editor->showSnippet(f->select(f->library.signature));
            QCOMPARE(stored(f->library.toneGuide).title, u"Tone guide"_s); // not inside the call
            nextTurn();
            QCOMPARE(f->snippets.selectedID(), std::optional<QUuid>(f->library.signature.id));
        } else if (leave == u"teardown") {
            editor.reset();
            nextTurn();
        } else {
            Q_EMIT QCoreApplication::instance()->aboutToQuit({});
        }
        const Snippet after = stored(f->library.toneGuide);
        QCOMPARE(after.title, u"Voice"_s);
        QCOMPARE(after.content, u"typed just now"_s);
        QCOMPARE(after.identifier, u"tone-guide"_s);
        QCOMPARE(writes(), 1);
        // Nothing is stored twice.
        autosave();
        editor.reset();
        nextTurn();
        QCOMPARE(writes(), 1);
    }

    void aSnippetDeletedMeanwhileIsNotWrittenAgain()
    {
        open(f->library.toneGuide);
        editor->setTitle(u"Voice"_s);
        f->snippets.deleteSnippet(f->library.toneGuide.id);
        autosave();
        QVERIFY(!f->storedSnippet(f->library.toneGuide.id));
        editor->setTitle(u"Voice again"_s);
        editor.reset();
        nextTurn();
        QVERIFY(!f->storedSnippet(f->library.toneGuide.id));
    }

    void aFailedStoreOnLeavingIsLogged()
    {
        LogRecorder log;
        open(f->library.toneGuide);
        editor->setTitle(u"Voice"_s);
        QVERIFY(f->library.exec(u"CREATE TRIGGER no_update BEFORE UPDATE ON snippets BEGIN SELECT "
                                u"RAISE(ABORT, 'read-only library'); END"_s));
        editor.reset();
        nextTurn();
        QVERIFY(log.contains(u"storing the edit of the snippet left failed"_s));
        QCOMPARE(stored(f->library.toneGuide).title, u"Tone guide"_s);
    }

    // A new value of the same snippet (the reload after a save) does not load it again.
    void theSameSnippetIsNotLoadedAgain()
    {
        open(f->library.toneGuide);
        QSignalSpy loaded(editor.get(), &SnippetEditorModel::snippetLoaded);
        editor->setTitle(u"Voice pending"_s);
        Snippet newer = f->library.toneGuide;
        newer.title = u"Changed elsewhere"_s;
        editor->showSnippet(newer);
        QCOMPARE(loaded.size(), 0);
        QCOMPARE(editor->edited().title, u"Voice pending"_s);
        QVERIFY(editor->isSaveScheduled());
    }
};

QTEST_GUILESS_MAIN(tst_SnippetEditorModel)
#include "tst_SnippetEditorModel.moc"
