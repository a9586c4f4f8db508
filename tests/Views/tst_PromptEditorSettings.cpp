/*
 * Checks the view models and logo helpers behind a prompt editor's settings, from AI profile
 * choice to attachments and triggers, without showing a window. A typical test loads a prompt into
 * the fixture's working copy, builds a view model on that copy, calls its setters and then
 * compares the edited prompt with the stored one. Time and file choosing are driven by hand: edits
 * reach storage when the fake clock is advanced, and a chooser request waits until the test
 * confirms or cancels it. Drops and availability checks finish later through the event loop, so
 * those tests wait with QTRY macros. Pure text and image functions are called directly on table
 * rows.
 */
#include "PromptSettingsFixture.h"

#include "Views/PromptEditor/PromptAttachmentsModel.h"
#include "Views/PromptEditor/PromptProfileSelection.h"
#include "Views/PromptEditor/PromptRunBehavior.h"
#include "Views/PromptEditor/PromptTextEditing.h"
#include "Views/PromptEditor/PromptTriggersModel.h"
#include "Views/Style/ProviderLogos.h"

#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

// The fill is required: a QImage built from a size and format starts with uninitialised memory, so
// stray alpha values could otherwise count as visible content.
QImage transparentImage(int width, int height, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(Qt::transparent);
    return image;
}

// Gives the empty case the exact type of the "expected" column. A bare std::nullopt has its own
// type, and QTest rejects a row value whose type differs from its column.
std::optional<QRectF> noRect()
{
    return std::nullopt;
}

// Produces fixed, ordered creation times in UTC, so sorting does not depend on the machine's clock
// or zone. For example, minute(4) is 09:04, four minutes after minute(0).
QDateTime minute(int value)
{
    return QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).addSecs(value * 60);
}

} // namespace

// QTest runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, which supplies its rows. The fixture pointer is the state the tests share. QTest calls a
// _data slot before init(), so the pointer is still empty there and the tables must be built
// without it.
class tst_PromptEditorSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<PromptEditorFixture> f;

private Q_SLOTS:
    // Runs before every row, not just every test function, so profiles, files and write counters
    // from one row cannot leak into the next.
    void init() { f = std::make_unique<PromptEditorFixture>(); }
    // Runs after the test function has returned. The view models are locals of those functions, so
    // they are gone before the fixture they point into is destroyed.
    void cleanup() { f.reset(); }

    // --- AI profile -------------------------------------------------------------------------------

    // The profile shown, the marks and the spoken value, for the stored modes and ids. The shown
    // profile in fixed mode without a usable id is the one a run would take: the default profile,
    // else the first by name.
    void profileDerivations_data()
    {
        // The ids are words that the test translates: "none" is no id, "stale" is an id matching
        // no profile, and anything else is a profile name. In "marked", "runtime" means the row
        // for choosing at run time and an empty text means that no row is marked.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("storedID");
        QTest::addColumn<bool>("bIsDefault");
        QTest::addColumn<bool>("withProfiles");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("spoken");

        // The mode decides before the id is looked at, so profiles A and B exist here and neither
        // is shown.
        QTest::newRow("runtime with a stale id") << "runtime"
                                                 << "stale" << false << true << ""
                                                 << "runtime"
                                                 << "Choose at runtime";
        QTest::newRow("fixed, stored B") << "fixed"
                                         << "B" << false << true << "B"
                                         << "B"
                                         << "OpenAI-compatible API";
        // A is shown as the fallback but nothing is marked, because a mark stands for a stored
        // choice and the stored id matches neither profile.
        QTest::newRow("fixed, stale id, no default") << "fixed"
                                                     << "stale" << false << true << "A"
                                                     << ""
                                                     << "Claude CLI [m1]";
        // Being the default beats name order: with the same stale id as the row above, B is now
        // shown although A sorts first.
        QTest::newRow("fixed, stale id, B default") << "fixed"
                                                    << "stale" << true << true << "B"
                                                    << ""
                                                    << "OpenAI-compatible API";
        QTest::newRow("fixed, no id, B default") << "fixed"
                                                 << "none" << true << true << "B"
                                                 << ""
                                                 << "OpenAI-compatible API";
        // With nothing to fall back on, the spoken value differs from the runtime one, so a
        // listener can tell a missing profile from a deliberate choice.
        QTest::newRow("fixed, no profiles") << "fixed"
                                            << "stale" << false << false << ""
                                            << ""
                                            << "No AI profile selected";
        QTest::newRow("runtime, no profiles") << "runtime"
                                              << "none" << false << false << ""
                                              << "runtime"
                                              << "Choose at runtime";
    }
    void profileDerivations()
    {
        QFETCH(QString, mode);
        QFETCH(QString, storedID);
        QFETCH(bool, bIsDefault);
        QFETCH(bool, withProfiles);
        QFETCH(QString, shown);
        QFETCH(QString, marked);
        QFETCH(QString, spoken);

        // B is added before A on purpose, so the fallback to A proves ordering by name and not by
        // insertion. The model texts carry blanks to check trimming: " m1 " is spoken as "[m1]",
        // while three spaces give no bracket at all.
        QHash<QString, AIProfile> byName;
        if (withProfiles) {
            byName["B"] = f->addProfile("B", AIBackend::openAICompatibleAPI, "   ", bIsDefault);
            byName["A"] = f->addProfile("A", AIBackend::claudeCLI, " m1 ");
        }
        Prompt prompt = f->prompt;
        prompt.aiProfileMode = mode == "runtime" ? AIProfileMode::chooseAtRuntime : AIProfileMode::fixed;
        // The branches need spelled-out optional types so that the nested conditional has one
        // common type. A freshly generated id serves as the stale one, since it belongs to no
        // added profile.
        prompt.defaultAIProfileID = storedID == "none"    ? std::nullopt
                                    : storedID == "stale" ? std::optional<QUuid>(UuidText::generate())
                                                          : std::optional<QUuid>(byName.value(storedID).id);
        f->load(prompt);
        PromptProfileSelection selection(f->copy, &f->availability);

        const std::optional<AIProfile> selected = selection.selectedProfile();
        QCOMPARE(selected ? selected->name : QString(), shown);
        // The picker's text value falls back to the runtime value whenever no profile is shown,
        // even in fixed mode. The row "fixed, no profiles" therefore has the runtime value here,
        // yet its runtime row is not marked in the next check.
        QCOMPARE(selection.profileSelection(), shown.isEmpty()
                                                   ? QString(PromptProfileSelection::chooseAtRuntimeValue)
                                                   : UuidText::format(byName.value(shown).id));
        QCOMPARE(selection.isProfileSelected(std::nullopt), marked == "runtime");
        // Checks the unmarked rows as well as the marked one. Without profiles the hash is empty
        // and the loop does nothing.
        for (const QString &name : byName.keys())
            QCOMPARE(selection.isProfileSelected(byName.value(name)), marked == name);
        QCOMPARE(selection.profileAccessibilityValue(), spoken);
        // No availability check has been started for these profiles, so an unknown status has to
        // stay silent rather than read as unavailable.
        QVERIFY(!selection.availabilityMessage());
        // Showing writes nothing.
        QCOMPARE(f->copy.edited(), prompt);
    }

    void writingTheSelection()
    {
        const AIProfile a = f->addProfile("A", AIBackend::claudeCLI);
        const AIProfile b = f->addProfile("B", AIBackend::codexCLI);
        Prompt prompt = f->prompt;
        prompt.aiProfileMode = AIProfileMode::fixed;
        // Starts from fixed mode with an id that matches neither A nor B, so an unwanted clean-up
        // of the stored id would show up in the first comparison.
        prompt.defaultAIProfileID = UuidText::generate();
        f->load(prompt);
        PromptProfileSelection selection(f->copy, &f->availability);

        // Text that is no id changes nothing, but still goes through the edit.
        selection.setProfileSelection(QStringLiteral("not-a-uuid"));
        QCOMPARE(f->copy.edited(), prompt);
        QCOMPARE(f->copy.editCalls(), 1);

        // Choosing at run time also drops the stored id. Otherwise a later switch back to fixed
        // mode could revive an old choice.
        selection.setProfileSelection(PromptProfileSelection::chooseAtRuntimeValue);
        QCOMPARE(f->copy.edited().aiProfileMode, AIProfileMode::chooseAtRuntime);
        QVERIFY(!f->copy.edited().defaultAIProfileID);

        // An id text sets both fields together: the mode returns to fixed and the id becomes B's.
        selection.setProfileSelection(UuidText::format(b.id));
        QCOMPARE(f->copy.edited().aiProfileMode, AIProfileMode::fixed);
        QCOMPARE(f->copy.edited().defaultAIProfileID, std::optional<QUuid>(b.id));

        // Choosing a row closes the picker, marks the row and is stored once after the debounce.
        selection.setShowProfilePicker(true);
        // Created after the picker is opened, so the signal from opening it cannot satisfy the
        // count below.
        QSignalSpy changed(&selection, &PromptProfileSelection::changed);
        selection.chooseProfile(a);
        QVERIFY(!selection.showProfilePicker());
        QVERIFY(selection.isProfileSelected(a));
        QVERIFY(!selection.isProfileSelected(b));
        QVERIFY(changed.size() >= 1);
        // The earlier edits are still waiting too, since the fake clock has not moved. Advancing
        // it by one debounce period writes them all as a single save holding the last choice, A.
        QCOMPARE(f->copy.writes(), 0);
        f->copy.clock.advance(FakePromptWorkingCopy::debounceMilliseconds);
        QCOMPARE(f->copy.writes(), 1);
        QCOMPARE(f->storedPrompt()->defaultAIProfileID, std::optional<QUuid>(a.id));
        QCOMPARE(f->storedPrompt()->aiProfileMode, AIProfileMode::fixed);
    }

    void subtitlesAndBadges_data()
    {
        QTest::addColumn<AIBackend>("backend");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("badge");
        // The trailing blank and line break are trimmed before the model is joined on. The
        // subtitle joins with a middle dot and the summary with brackets, so both forms are
        // checked from the same input.
        QTest::newRow("codex, model with blanks") << AIBackend::codexCLI << " m1 \n"
                                                  << "Codex CLI \u00B7 m1"
                                                  << "Codex CLI [m1]"
                                                  << "CLI";
        QTest::newRow("codex, blank model") << AIBackend::codexCLI << ""
                                            << "Codex CLI"
                                            << "Codex CLI"
                                            << "CLI";
        // A model of spaces counts as no model, so neither the dot nor the brackets are left
        // dangling.
        QTest::newRow("API, model of spaces") << AIBackend::openAICompatibleAPI << "   "
                                              << "OpenAI-compatible API"
                                              << "OpenAI-compatible API"
                                              << "API";
        QTest::newRow("gemini") << AIBackend::geminiCLI << "g-2"
                                << "Gemini CLI \u00B7 g-2"
                                << "Gemini CLI [g-2]"
                                << "CLI";
    }
    void subtitlesAndBadges()
    {
        QFETCH(AIBackend, backend);
        QFETCH(QString, model);
        AIProfile profile;
        profile.backend = backend;
        profile.model = model;
        // QTEST compares against the named column of the current row, which saves fetching the
        // three expected texts first.
        QTEST(PromptProfileSelection::profileSubtitle(profile), "subtitle");
        QTEST(profile.backendSummary(), "summary");
        QTEST(PromptProfileSelection::backendKindBadgeText(backend), "badge");
    }

    // The line follows the published statuses, only for an unavailable profile that is shown.
    void availabilityLine()
    {
        const AIProfile api = f->addProfile("API", AIBackend::openAICompatibleAPI);
        Prompt prompt = f->prompt;
        prompt.aiProfileMode = AIProfileMode::fixed;
        prompt.defaultAIProfileID = api.id;
        f->load(prompt);
        PromptProfileSelection selection(f->copy, &f->availability);
        QVERIFY(!selection.availabilityMessage()); // not checked yet

        // Set up before the refresh, so the change notice that the published status causes is
        // caught.
        QSignalSpy changed(&selection, &PromptProfileSelection::changed);
        f->availability.refresh(api); // no key anywhere: unavailable
        // The result arrives through the event loop, which this macro keeps running while it polls
        // for up to five seconds. A plain QVERIFY would look too early.
        QTRY_VERIFY_WITH_TIMEOUT(f->availability.status(api.id).isUnavailable(), 5000);
        QVERIFY(changed.size() >= 1);
        QCOMPARE(selection.availabilityMessage(),
                 std::optional<QString>(f->availability.status(api.id).message));

        // An empty choice selects run time. The profile's status has not been refreshed again, so
        // the message goes away because the profile is no longer shown.
        selection.chooseProfile(std::nullopt);
        QVERIFY(!selection.availabilityMessage());
    }

    // --- Provider logos ---------------------------------------------------------------------------

    void visibleContent_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<std::optional<QRectF>>("expected");

        QImage bordered = transparentImage(100, 100);
        // The temporary painter is destroyed at the end of this statement, so painting is finished
        // before the image is copied into the row.
        QPainter(&bordered).fillRect(10, 10, 80, 80, Qt::red);
        QTest::newRow("transparent border") << bordered << std::optional<QRectF>(QRectF(10, 10, 80, 80));

        QTest::newRow("fully transparent") << transparentImage(40, 40) << noRect();

        // A format without alpha yields no rectangle rather than the full 40 by 30, although every
        // pixel is visible. Callers have to treat "no rectangle" as covering this case as well as
        // the fully transparent one.
        QImage opaque(40, 30, QImage::Format_RGB32);
        opaque.fill(Qt::blue);
        QTest::newRow("no alpha channel") << opaque << noRect();

        QImage eight = transparentImage(20, 20);
        eight.setPixel(5, 6, qRgba(0, 0, 0, 8));
        QTest::newRow("alpha 8 is transparent") << eight << noRect();
        // Keeps the alpha 8 pixel at (5, 6), so the row also shows that it does not stretch the
        // rectangle. Only (12, 3) passes the threshold, which gives a 1 by 1 result.
        QImage nine = eight;
        nine.setPixel(12, 3, qRgba(0, 0, 0, 9));
        QTest::newRow("alpha 9 is visible") << nine << std::optional<QRectF>(QRectF(12, 3, 1, 1));

        // This format stores red first and alpha last in memory. Columns 2 to 4 and rows 7 to 8
        // give width 3 and height 2. Code that read the first byte as alpha would see 0 for the
        // black pixel and miss it.
        QImage bytes = transparentImage(10, 10, QImage::Format_RGBA8888);
        bytes.setPixelColor(2, 7, QColor(0, 0, 0, 200));
        bytes.setPixelColor(4, 8, QColor(255, 255, 255, 9));
        QTest::newRow("alpha as the last byte") << bytes << std::optional<QRectF>(QRectF(2, 7, 3, 2));

        // The result is in points, not pixels: the red area starts at pixel 10 and is 80 wide, and
        // a ratio of 2 halves both to 5 and 40.
        QImage dense = bordered;
        dense.setDevicePixelRatio(2);
        QTest::newRow("two pixels a point") << dense << std::optional<QRectF>(QRectF(5, 5, 40, 40));
    }
    void visibleContent()
    {
        QFETCH(QImage, image);
        QFETCH(std::optional<QRectF>, expected);
        QCOMPARE(ProviderLogos::visibleContentRect(image), expected);
    }

    // The visible part covers the square: a bordered mark fills it to the corners, and a wide one
    // loses a quarter of its width on each side.
    void logosCoverTheSquare()
    {
        QImage bordered = transparentImage(100, 100);
        QPainter(&bordered).fillRect(10, 10, 80, 80, Qt::red);
        // The 80 pixel content is scaled to 34. Scaling the whole 100 pixel image instead would
        // leave about 3.4 transparent pixels along each edge, and the corner checks would fail.
        const QImage filled = ProviderLogos::coverSquare(bordered, 34);
        QCOMPARE(filled.size(), QSize(34, 34));
        for (const QPoint corner : {QPoint(0, 0), QPoint(33, 0), QPoint(0, 33), QPoint(33, 33)})
            QVERIFY2(qAlpha(filled.pixel(corner)) > 240, "the content reaches the corners");

        // Left unfilled because the three rectangles, 50, 100 and 50 wide, cover all 200 columns.
        QImage wide(200, 100, QImage::Format_ARGB32);
        QPainter painter(&wide);
        painter.fillRect(0, 0, 50, 100, Qt::red);
        painter.fillRect(50, 0, 100, 100, Qt::green);
        painter.fillRect(150, 0, 50, 100, Qt::blue);
        // This painter is a named local that would stay active until the function ends, so
        // painting is closed before the image is read.
        painter.end();
        const QImage covered = ProviderLogos::coverSquare(wide, 34);
        // The height sets the scale at 0.34, making the image 68 wide, and 17 columns are cut from
        // each side. That leaves source columns 50 to 150, the green part. Samples at 2 and 31
        // stay clear of the edges, where smoothing may blend in red or blue.
        for (const int x : {2, 17, 31}) {
            const QColor pixel = covered.pixelColor(x, 17);
            QVERIFY2(pixel.green() > 200 && pixel.red() < 40 && pixel.blue() < 40,
                     "only the middle half shows");
        }

        // The size is given in points, so a ratio of 2 doubles the pixels to 68 while the logo
        // still takes up 34 points on screen.
        const QImage sharp = ProviderLogos::coverSquare(bordered, 34, 2);
        QCOMPARE(sharp.size(), QSize(68, 68));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
    }

    void logoCache()
    {
        // Turns a missing key into an empty text, so an unexpected refusal shows up as a failed
        // comparison instead of reading an empty optional.
        const auto key = [](qreal size) {
            return ProviderLogos::cacheKey("gemini-icon", "png", "ProviderLogos/Gemini", size)
                .value_or(QString());
        };
        QCOMPARE(key(34), QStringLiteral("ProviderLogos/Gemini/gemini-icon.png#34"));
        // The size is rounded to a whole number in the key, so nearby sizes share an entry: 34.4
        // becomes 34 and 34.5 becomes 35.
        QVERIFY(key(34.4).endsWith("#34"));
        QVERIFY(key(34.5).endsWith("#35"));
        // A size that cannot become a sensible whole number gets no key. That covers infinity and
        // also 1e12, which is finite but beyond a 32-bit integer.
        QVERIFY(!ProviderLogos::cacheKey("gemini-icon", "png", "ProviderLogos/Gemini", qInf()));
        QVERIFY(!ProviderLogos::cacheKey("gemini-icon", "png", "ProviderLogos/Gemini", 1e12));

        // A miss is not cached.
        QVERIFY(!ProviderLogos::providerLogoImage("missing", "png", "ProviderLogos/Nowhere", 34));
        QVERIFY(!ProviderLogos::isCached("ProviderLogos/Nowhere/missing.png#34"));

        // Every backend has its file; the two OpenAI-style backends share one entry.
        for (const AIBackend backend : allCases<AIBackend>())
            QVERIFY2(ProviderLogos::logoImage(backend), qPrintable(rawValue(backend)));
        const auto codex = ProviderLogos::logoFile(AIBackend::codexCLI);
        QCOMPARE(ProviderLogos::logoFile(AIBackend::openAICompatibleAPI).name, codex.name);
        // Relies on the loop above having loaded each logo. The entry ends in #34, which shows the
        // size that logoImage uses when none is passed.
        QVERIFY(ProviderLogos::isCached(codex.subdirectory + "/" + codex.name + ".png#34"));
        // Equal cache keys mean that both backends return the same shared image data, not two
        // images that merely look alike.
        QCOMPARE(ProviderLogos::logoImage(AIBackend::codexCLI)->cacheKey(),
                 ProviderLogos::logoImage(AIBackend::openAICompatibleAPI)->cacheKey());
        QCOMPARE(ProviderLogos::logoImage(AIBackend::geminiCLI)->size(), QSize(34, 34));
    }

    // --- Output file and run behaviour ------------------------------------------------------------

    void outputPathSetter_data()
    {
        // Whitespace decides only whether there is a path at all. A text with any other character
        // is stored exactly as typed, so " out.md " keeps its blanks and a placeholder is left
        // unexpanded.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::newRow("empty") << "" << std::optional<QString>();
        QTest::newRow("spaces") << "   " << std::optional<QString>();
        QTest::newRow("line breaks") << " \n\t" << std::optional<QString>();
        QTest::newRow("blanks kept around a name") << " out.md " << std::optional<QString>(" out.md ");
        QTest::newRow("absolute") << "/tmp/{{VAR:name}}.md" << std::optional<QString>("/tmp/{{VAR:name}}.md");
    }
    void outputPathSetter()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, stored);
        f->load();
        PromptRunBehavior behavior(f->copy, f->chooser);
        behavior.setOutputPathText(typed);
        QCOMPARE(f->copy.edited().outputFilePath, stored);
        QCOMPARE(behavior.hasOutputPath(), stored.has_value());
        // Reading back gives the stored text, or an empty text when nothing is stored. Typing
        // three spaces therefore reads back as empty.
        QCOMPARE(behavior.outputPathText(), stored.value_or(QString()));
    }

    // Clearing the path keeps the policy for the next one; pressing the chosen tile stores nothing.
    void conflictPolicyOutlivesThePath()
    {
        f->load();
        PromptRunBehavior behavior(f->copy, f->chooser);
        // The policy has a value before any path is set, which lets the next line press the tile
        // that is already chosen.
        QCOMPARE(behavior.conflictPolicy(), OutputFileConflictPolicy::skip);
        behavior.selectConflictPolicy(OutputFileConflictPolicy::skip);
        f->copy.clock.advance(600);
        QCOMPARE(f->copy.writes(), 0);

        behavior.setOutputPathText("report.md");
        behavior.selectConflictPolicy(OutputFileConflictPolicy::append);
        // Clears the path while append is selected. The policy is read both before and after the
        // next path is typed, so a reset at either moment would be noticed.
        behavior.setOutputPathText("");
        QVERIFY(!behavior.hasOutputPath());
        QCOMPARE(behavior.conflictPolicy(), OutputFileConflictPolicy::append);
        behavior.setOutputPathText("again.md");
        QCOMPARE(behavior.conflictPolicy(), OutputFileConflictPolicy::append);
        f->copy.clock.advance(FakePromptWorkingCopy::debounceMilliseconds);
        // All the path and policy edits since the first write check fall into one debounce period,
        // so they reach storage together.
        QCOMPARE(f->copy.writes(), 1);
        QCOMPARE(f->storedPrompt()->outputFileConflictPolicy, OutputFileConflictPolicy::append);
    }

    void switchesGoThroughTheDebounce()
    {
        f->load();
        PromptRunBehavior behavior(f->copy, f->chooser);
        behavior.setRequiresInput(true);
        behavior.setRunOncePerFile(true);
        behavior.setRequiresInput(false);
        behavior.setRunOncePerFile(false);
        // An edit schedules a save even though both switches have ended up off again. The check
        // that follows shows that this pending save has not written anything after the clock moves
        // by 600.
        QVERIFY(f->copy.isSavePending());
        f->copy.clock.advance(600);
        QCOMPARE(f->copy.writes(), 0);

        behavior.setRunOncePerFile(true);
        QCOMPARE(f->copy.writes(), 0);
        f->copy.clock.advance(FakePromptWorkingCopy::debounceMilliseconds);
        QCOMPARE(f->copy.writes(), 1);
        QVERIFY(f->storedPrompt()->runOncePerFile);
        // The switches take the delayed route alone. The artifact folder, tested next, is saved at
        // once instead.
        QCOMPARE(f->copy.immediateSaves(), 0);
    }

    void artifactFolder()
    {
        Prompt prompt = f->prompt;
        prompt.artifactFolderPath = QStringLiteral("  \n ");
        f->load(prompt);
        PromptRunBehavior behavior(f->copy, f->chooser);
        QVERIFY(!behavior.artifactFolder()); // blanks count as unset

        behavior.chooseArtifactFolder();
        // The fake chooser records the request and leaves it open, so the panel's settings can be
        // examined before the test answers.
        QCOMPARE(f->chooser.asked().size(), 1);
        const FileSelectionPanel::OpenConfiguration panel = f->chooser.asked().first();
        QCOMPARE(panel.title, std::optional<QString>("Choose Artifact Folder"));
        QVERIFY(panel.canChooseDirectories && panel.canCreateDirectories);
        QVERIFY(!panel.canChooseFiles && !panel.allowsMultipleSelection);
        // The stored blanks count as no folder, so they are not passed on as a place to start.
        QVERIFY(!panel.startingDirectory);
        f->chooser.cancel();
        QCOMPARE(f->copy.immediateSaves(), 0);
        // Cancelling leaves the raw stored text untouched, blanks included; it is not tidied to an
        // empty value along the way.
        QCOMPARE(f->copy.edited().artifactFolderPath, prompt.artifactFolderPath);

        behavior.chooseArtifactFolder();
        f->chooser.confirm({"/srv/artifacts"});
        QCOMPARE(f->copy.immediateSaves(), 1);
        // The immediate save also leaves no delayed one behind, so advancing the clock later would
        // have nothing from this edit to write.
        QVERIFY(!f->copy.isSavePending());
        QCOMPARE(f->storedPrompt()->artifactFolderPath, std::optional<QString>("/srv/artifacts"));
        QCOMPARE(behavior.artifactFolder(), std::optional<QString>("/srv/artifacts"));

        behavior.chooseArtifactFolder();
        // Once a folder is set, the panel opens there, so changing it starts from the current
        // place.
        QCOMPARE(f->chooser.asked().last().startingDirectory, std::optional<QString>("/srv/artifacts"));
        f->chooser.cancel();

        behavior.clearArtifactFolder();
        // The count goes from 1 to 2 for the clearing itself; the cancelled request just before it
        // added no save.
        QCOMPARE(f->copy.immediateSaves(), 2);
        QVERIFY(!f->storedPrompt()->artifactFolderPath);
        QVERIFY(!behavior.artifactFolder());
    }

    // --- Prompt text and the guided demo ----------------------------------------------------------

    void beginningToEditAdvancesOnlyItsStep_data()
    {
        QTest::addColumn<std::optional<QString>>("step");
        QTest::addColumn<int>("advances");
        QTest::newRow("no tour") << std::optional<QString>() << 0;
        QTest::newRow("edit-prompt-body") << std::optional<QString>("edit-prompt-body") << 1;
        QTest::newRow("another step") << std::optional<QString>("run-prompt") << 0;
    }
    void beginningToEditAdvancesOnlyItsStep()
    {
        QFETCH(std::optional<QString>, step);
        QFETCH(int, advances);
        f->load();
        // Set before editing begins, because the step is what decides whether the tour advances.
        f->demo.stepID = step;
        PromptTextEditing text(f->copy, &f->demo);
        text.handlePromptTextEditingBegan();
        QCOMPARE(f->demo.advances, advances);
        // The old tour error is cleared exactly when the step advances, so one column serves as
        // the expected count for both.
        QCOMPARE(f->demo.errorClears, advances);

        // The edit passes a function that yields the text rather than the text itself. The body
        // changes in all three rows, so editing does not depend on the tour.
        text.promptTextEdited({[] { return QStringLiteral("New body"); }, {}});
        QCOMPARE(f->copy.edited().promptText, QStringLiteral("New body"));
        QVERIFY(f->copy.isSavePending());
    }

    // --- Attachments ------------------------------------------------------------------------------

    void dropsAddEachFileOnceInOrder()
    {
        f->load();
        PromptAttachmentsModel model(f->copy, f->library.pool(), f->chooser);
        const QString notes = f->file("notes.txt", 1200);
        const QString data = f->file("data.csv", 3);

        QMimeData urls;
        // Four entries give two attachments: the web address is not a local file, and the second
        // mention of notes.txt is dropped as a repeat within the same drop.
        urls.setUrls({QUrl::fromLocalFile(notes), QUrl("https://example.org/page"), QUrl::fromLocalFile(data),
                      QUrl::fromLocalFile(notes)});
        QVERIFY(model.handleAttachmentDrop(urls));
        QVERIFY(model.attachments().isEmpty()); // added after the drop returned
        QTRY_COMPARE(model.attachments().size(), 2);
        QCOMPARE(model.attachments().at(0).displayName, QStringLiteral("notes.txt"));
        QCOMPARE(model.attachments().at(0).sizeBytes, 1200);
        QCOMPARE(model.attachments().at(1).displayName, QStringLiteral("data.csv"));

        // Text naming a path and a file URL, as terminals drag; an attached file is added again.
        QMimeData text;
        // Mixes both kinds of line ending with a line of plain words, which is passed over without
        // an error. Repeats are removed within one drop but not against files already attached, so
        // the count goes from 2 to 4.
        text.setText(notes + "\r\nsome words\n" + QUrl::fromLocalFile(data).toString() + "\n");
        QVERIFY(model.handleAttachmentDrop(text));
        QTRY_COMPARE(model.attachments().size(), 4);
        QCOMPARE(model.attachments().at(2).displayName, QStringLiteral("notes.txt"));
        QVERIFY(!model.attachmentError());

        // A drop with neither URLs nor text is turned down right away, which is how the caller
        // learns that nothing will be added.
        QVERIFY(!model.handleAttachmentDrop(QMimeData()));

        // A pasted entry that is no local absolute path is refused where it landed.
        QMimeData refused;
        refused.setText(QUrl::fromLocalFile(data).toString() + "\nfile://nas/etc/passwd\n");
        QVERIFY(model.handleAttachmentDrop(refused));
        QTRY_COMPARE(model.attachments().size(), 5);
        QTRY_COMPARE(model.attachmentError(),
                     std::optional<QString>(QStringLiteral(
                         "Not added: \u201Cfile://nas/etc/passwd\u201D names a file on another computer.")));
    }

    // Every file of a batch that is refused keeps its reason on the error line, named, whatever
    // the files after it do; a single file's reason stands alone.
    void everyRefusalOfABatchStaysOnTheErrorLine()
    {
        f->load();
        PromptAttachmentsModel model(f->copy, f->library.pool(), f->chooser);
        const QString real = f->file("real.txt", 10);
        // Only a path is formed here; the file is not created, so attaching it has to fail.
        const QString missing = f->files.filePath("missing.txt");

        QMimeData firstFails;
        // The failing file comes first, so the later success would wipe its reason if each file
        // reset the error line.
        firstFails.setUrls({QUrl::fromLocalFile(missing), QUrl::fromLocalFile(real)});
        model.handleAttachmentDrop(firstFails);
        QTRY_COMPARE(model.attachments().size(), 1);
        QVERIFY(model.attachmentError());
        QVERIFY2(model.attachmentError()->startsWith(QStringLiteral("missing.txt: ")),
                 qPrintable(*model.attachmentError()));

        model.chooseAttachments();
        // Files from the chooser are added before confirm() returns, so the checks below need no
        // waiting. Of three paths one is attached, and the two refusals give two lines in the
        // order of the batch.
        f->chooser.confirm({missing, real, f->files.filePath("gone.txt")});
        QCOMPARE(model.attachments().size(), 2);
        QVERIFY(model.attachmentError());
        const QStringList reasons = model.attachmentError()->split(u'\n');
        QCOMPARE(reasons.size(), 2);
        QVERIFY(reasons.at(0).startsWith(QStringLiteral("missing.txt: ")));
        QVERIFY(reasons.at(1).startsWith(QStringLiteral("gone.txt: ")));

        // A file added alone is a batch of one, so its reason carries no name in front. The next
        // successful add then empties the line.
        model.addAttachment(missing);
        QVERIFY(model.attachmentError() &&
                !model.attachmentError()->startsWith(QStringLiteral("missing.txt")));
        model.addAttachment(real);
        QVERIFY(!model.attachmentError());
        QCOMPARE(model.attachments().size(), 3);

        QMimeData lastFails;
        lastFails.setUrls({QUrl::fromLocalFile(real), QUrl::fromLocalFile(missing)});
        model.handleAttachmentDrop(lastFails);
        // The line was empty before this drop and the failing file comes last, so a reason
        // appearing means that the good file has already been handled. The count can then be
        // compared without waiting.
        QTRY_VERIFY(model.attachmentError().has_value());
        QCOMPARE(model.attachments().size(), 4);
        QVERIFY(model.attachmentError()->startsWith(QStringLiteral("missing.txt: ")));

        // A cancelled chooser leaves the line; a loaded prompt clears it.
        model.chooseAttachments();
        QCOMPARE(f->chooser.asked().last().title, std::optional<QString>("Choose Attachments"));
        QVERIFY(f->chooser.asked().last().allowsMultipleSelection &&
                f->chooser.asked().last().canChooseFiles);
        f->chooser.cancel();
        QVERIFY(model.attachmentError());
        f->load();
        QVERIFY(!model.attachmentError());
        // Loading the prompt again clears the message but not the files, since the four
        // attachments are read back from the library.
        QCOMPARE(model.attachments().size(), 4);
    }

    void chooseRemoveAndAFailedLoad()
    {
        f->load();
        PromptAttachmentsModel model(f->copy, f->library.pool(), f->chooser);
        model.chooseAttachments();
        f->chooser.confirm({f->file("a.txt", 1), f->file("b.txt", 2), f->file("a.txt", 1)});
        QCOMPARE(model.attachments().size(), 3); // the chooser's files are not de-duplicated

        // Removes the middle entry. The two left are both named a.txt, so the copies are separate
        // attachments and removing one row does not disturb its neighbours.
        model.removeAttachment(model.attachments().at(1));
        QCOMPARE(model.attachments().size(), 2);
        QCOMPARE(model.attachments().at(1).displayName, QStringLiteral("a.txt"));
        QVERIFY(!model.attachmentError());

        // Renaming the table makes the next query fail. The list must then become empty instead of
        // keeping old rows, and the error line stays free because it reports files that could not
        // be added.
        QVERIFY(f->library.exec("ALTER TABLE prompt_attachments RENAME TO gone_attachments"));
        model.loadAttachments();
        QVERIFY(model.attachments().isEmpty());
        QVERIFY(!model.attachmentError());
    }

    void sizes_data()
    {
        // Units step by 1000, not 1024. A non-empty file shows at least 1 KB, so 3 bytes do not
        // look like an empty file. Kilobytes have no decimals, megabytes one and gigabytes two:
        // 2,450,000 bytes is 2.45 MB and is shown as 2.5 MB.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << "0 KB";
        QTest::newRow("a few bytes") << qint64(3) << "1 KB";
        QTest::newRow("kilobytes") << qint64(1200) << "1 KB";
        QTest::newRow("just under a megabyte") << qint64(999'400) << "999 KB";
        QTest::newRow("megabytes") << qint64(2'450'000) << "2.5 MB";
        QTest::newRow("gigabytes") << qint64(3'210'000'000) << "3.21 GB";
    }
    void sizes()
    {
        QFETCH(qint64, bytes);
        // Fixes the decimal mark as a point; on a system that writes a comma, "2.5 MB" would not
        // match. The default applies to the whole process and stays set for the tests that follow.
        QLocale::setDefault(QLocale::c());
        QTEST(PromptAttachmentsModel::sizeText(bytes), "text");
    }

    // --- Triggers ---------------------------------------------------------------------------------

    void triggersUsingThePrompt()
    {
        const QUuid own = f->prompt.id;
        const QUuid other = f->library.researchPrompts.at(1).id;
        WatchedFolderConfig folder;
        folder.folderPath = QStringLiteral("  /srv/inbox  ");
        // The rows separate the cases. The first lists this prompt second, behind another one. The
        // second belongs to the other prompt. The third names this prompt as its single prompt but
        // has an empty list. The fourth lists it alone and is the newest.
        const QList<Trigger> stored{
            Trigger(UuidText::generate(), "Oldest", "", own, {other, own}, true, folder, minute(1)),
            Trigger(UuidText::generate(), "   ", "", other, {other}, true, folder, minute(2)),
            Trigger(UuidText::generate(), "Single", "", own, {}, false, std::nullopt, minute(3)),
            Trigger(UuidText::generate(), " Newest ", "", own, {own}, false, folder, minute(4)),
        };
        for (const Trigger &trigger : stored)
            QVERIFY(f->triggerRepository().saveTrigger(trigger));
        // Listed twice in one trigger, as an older version could store it.
        const QString twice = QStringLiteral("[\"%1\",\"%1\"]").arg(UuidText::format(own));
        // Writes the column directly with SQL, past the repository, to get a list that holds the
        // same id twice. The trigger must still appear once.
        QVERIFY(f->library.exec(QStringLiteral("UPDATE triggers SET promptIDs = '%1' WHERE id = '%2'")
                                    .arg(twice, UuidText::format(stored.at(3).id))));

        // Built before the prompt is loaded, so the single signal counted below comes from the
        // load itself and shows that loading refreshes the list once.
        PromptTriggersModel model(f->copy, f->library.pool(), f->appState);
        QSignalSpy changed(&model, &PromptTriggersModel::triggersChanged);
        f->load();
        QCOMPARE(changed.size(), 1);
        // Newest comes first: minute(4) stands before minute(1), the reverse of the order in which
        // they were saved.
        QStringList names;
        for (const Trigger &trigger : model.triggers())
            names.append(PromptTriggersModel::displayName(trigger));
        // A trigger stored with an empty list runs no prompt, so it is not this prompt's.
        QCOMPARE(names, QStringList({"Newest", "Oldest"}));
        QCOMPARE(PromptTriggersModel::folderText(model.triggers().at(0)), QStringLiteral("/srv/inbox"));
        QCOMPARE(PromptTriggersModel::accessibilityLabel(model.triggers().at(0)),
                 QStringLiteral("Newest, disabled"));
        QCOMPARE(PromptTriggersModel::accessibilityLabel(model.triggers().at(1)),
                 QStringLiteral("Oldest, enabled"));

        // This trigger is not in the model's list, yet it can be opened, since an id is all that
        // is needed. The call sets both the selected trigger and the sidebar section; setting one
        // alone would leave the other on its old value.
        model.openTrigger(stored.at(2).id);
        QCOMPARE(f->appState.selectedTriggerID(), stored.at(2).id);
        QCOMPARE(f->appState.sidebarSelection().kind(), SidebarSection::Kind::triggers);

        // As with attachments, a failed query leaves an empty list, so rows from the earlier load
        // do not linger.
        QVERIFY(f->library.exec("ALTER TABLE triggers RENAME TO gone_triggers"));
        model.loadTriggers();
        QVERIFY(model.triggers().isEmpty());
    }

    void triggerTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folderPath");
        QTest::addColumn<bool>("hasFolder");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("shownFolder");
        // A folder setting with a blank path reads the same as having no folder setting, which the
        // next row checks.
        QTest::newRow("blank name, blank folder") << " \n "
                                                  << "  " << true << "Untitled trigger"
                                                  << "No folder selected";
        QTest::newRow("no folder") << "Inbox"
                                   << "" << false << "Inbox"
                                   << "No folder selected";
        QTest::newRow("trimmed") << "  Inbox\t"
                                 << " ~/Drop " << true << "Inbox"
                                 << "~/Drop";
    }
    void triggerTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, folderPath);
        QFETCH(bool, hasFolder);
        WatchedFolderConfig folder;
        folder.folderPath = folderPath;
        // Uses the constructor that takes one prompt and no list, which is enough because only the
        // name and folder are read. The folder branch needs its optional type written out, since
        // std::nullopt alone shares no common type with the configuration.
        const Trigger trigger(UuidText::generate(), name, "", f->prompt.id, true,
                              hasFolder ? std::optional<WatchedFolderConfig>(folder) : std::nullopt,
                              minute(0));
        QTEST(PromptTriggersModel::displayName(trigger), "shownName");
        QTEST(PromptTriggersModel::folderText(trigger), "shownFolder");
    }
};

// Supplies main() and the application object whose event loop the waiting tests need. The include
// after it brings in the meta-object code; the class with Q_OBJECT is defined in this source file,
// so without that include the build would not link.
QTEST_MAIN(tst_PromptEditorSettings)
#include "tst_PromptEditorSettings.moc"
