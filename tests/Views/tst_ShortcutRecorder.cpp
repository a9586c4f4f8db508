// The shortcut recorder button offscreen, driven with QTest: what it shows idle and recording,
// which key presses it records, refuses with a beep or passes over, how recording ends, and that
// the application's hot keys are let go exactly while it records.
#include "Models/AppShortcutID.h"
#include "Utilities/GlobalHotKey.h"
#include "Utilities/HotKeyModifiers.h"
#include "Views/Settings/ShortcutRecorderButton.h"
#include "support/FakeHotKeyGrabBackend.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// What the backend must hold for the stored key {49, "space", commandShift} that Host registers:
// the space character as keysym 0x20, with commandShift turned into Ctrl and Shift.
const HotKeyCombination ctrlShiftSpace{0x20, Qt::ControlModifier | Qt::ShiftModifier};

// Without an accessible interface this gives an empty string, so a comparison with the expected
// text fails instead of crashing.
QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(text) : QString();
}

// A window with the recorder and a field to move the focus to, over a registry holding the
// command bar's default hot key.
struct Host {
    // Owned by hotKeys through the unique_ptr below; this pointer only looks in. It has to be
    // declared before hotKeys, because members are initialised in declaration order and that
    // initialiser reads it.
    FakeHotKeyGrabBackend *backend = new FakeHotKeyGrabBackend;
    GlobalHotKey hotKeys{std::unique_ptr<HotKeyGrabBackend>(backend)};
    int beeps = 0;
    // Declared after hotKeys and so destroyed before it: the recorder, a child of this window,
    // still has a live registry to resume if a test ends in the middle of a recording.
    QWidget window;
    ShortcutRecorderButton *recorder = nullptr;
    QLineEdit *field = nullptr;
    // A pointer because the spy can only be built once the recorder exists.
    std::unique_ptr<QSignalSpy> recorded;

    Host()
    {
        // The callback is empty because the tests only ask whether the grab is held, not what the
        // hot key does.
        hotKeys.registerHotKey(1, {49, u"space"_s, HotKeyModifiers::commandShift}, [] {});
        auto *layout = new QVBoxLayout(&window);
        recorder = new ShortcutRecorderButton(
            &hotKeys, [this] { ++beeps; }, &window);
        recorder->setActionTitle(u"Show Command Bar"_s);
        recorder->setShortcut(defaultShortcut(AppShortcutID::showCommandBar));
        field = new QLineEdit(&window);
        layout->addWidget(recorder);
        layout->addWidget(field);
        // Attached after the initial setShortcut, so the count starts from a button that is
        // already set up.
        recorded = std::make_unique<QSignalSpy>(recorder, &ShortcutRecorderButton::recorded);
        window.show();
        // Activation may arrive later through the event loop, which is why the tests wait for the
        // active window before they rely on keyboard focus.
        window.activateWindow();
    }

    // Compares the whole combination, so a grab that came back on other keys would fail as well as
    // a missing one.
    bool grabsHeld() const { return backend->held.value(1) == ctrlShiftSpace; }
};

} // namespace

// Lets the type travel in a QVariant, both as a column of the test data and as the signal argument
// read back from the spy. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(AppKeyboardShortcut)

class tst_ShortcutRecorder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idleShowsTheShortcut()
    {
        Host h;
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        // Stored modifiers carry Mac names: control is shown as Super, option as Alt and command
        // as Ctrl. Key code 0 is a real key, A, and not a sign for "no key".
        h.recorder->setShortcut({0, u"a"_s, HotKeyModifiers::control | HotKeyModifiers::option});
        QCOMPARE(h.recorder->text(), u"Super+Alt+A"_s);
        QCOMPARE(h.recorder->toolTip(), u"Click to change shortcut"_s);
        QCOMPARE(accessibleText(h.recorder, QAccessible::Name),
                 u"Keyboard shortcut for Show Command Bar: Super+Alt+A"_s);
        QCOMPARE(accessibleText(h.recorder, QAccessible::Value), u"Super+Alt+A"_s);
        QCOMPARE(accessibleText(h.recorder, QAccessible::Description), u"Click to change shortcut"_s);
        // The registry still holds the key registered in Host: a new value on the button does not
        // change what is grabbed.
        QVERIFY(h.grabsHeld());

        // A recorded "&" is the key, not a mnemonic marker.
        h.recorder->setShortcut({0x100026, u"&"_s, HotKeyModifiers::command});
        // Button text treats a single ampersand as a mnemonic marker, so it is doubled here.
        // Assistive tools get the plain form, checked next.
        QCOMPARE(h.recorder->text(), u"Ctrl+&&"_s);
        QCOMPARE(accessibleText(h.recorder, QAccessible::Value), u"Ctrl+&"_s);
    }

    void aClickOrTheKeyboardStartsRecording_data()
    {
        QTest::addColumn<int>("key");
        // 0 is no Qt key and stands for the mouse click in the test body.
        QTest::newRow("click") << 0;
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void aClickOrTheKeyboardStartsRecording()
    {
        QFETCH(int, key);
        Host h;
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        if (key == 0) {
            QTest::mouseClick(h.recorder, Qt::LeftButton);
        } else {
            // Focus is given directly, since a click to get it would already start the recording.
            h.recorder->setFocus(Qt::TabFocusReason);
            // The keypad's Enter is sent with the keypad modifier, as a real keypad sends it, so
            // that modifier must not stop it from starting the recording.
            QTest::keyClick(h.recorder, Qt::Key(key),
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        QVERIFY(h.recorder->isRecording());
        QCOMPARE(h.recorder->text(), u"Press keys"_s);
        QCOMPARE(h.recorder->toolTip(), u"Press the new keyboard shortcut"_s);
        QCOMPARE(accessibleText(h.recorder, QAccessible::Value), u"Recording"_s);
        QCOMPARE(accessibleText(h.recorder, QAccessible::Description), u"Press the new keyboard shortcut"_s);
        QCOMPARE(QApplication::focusWidget(), h.recorder);
        // The starting key itself is not taken as the shortcut.
        QCOMPARE(h.recorded->count(), 0);
        // keyClick sends press and release, so both are over by now. Had the bare key been judged
        // as a shortcut, it would have beeped as A alone does.
        QCOMPARE(h.beeps, 0);
        QVERIFY(h.hotKeys.isSuspended());
        QVERIFY(!h.grabsHeld());
    }

    // A shortcut needs Ctrl, Alt or Super; Shift by itself is not enough. A refused press costs
    // one beep and leaves the recording running.
    void keyPressesWhileRecording_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<AppKeyboardShortcut>("shortcut");
        QTest::addColumn<int>("beeps");
        // Only fills the column: for refused presses the test body returns before it compares the
        // shortcut.
        const AppKeyboardShortcut none;
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("A alone beeps") << int(Qt::Key_A) << Qt::KeyboardModifiers() << false << none << 1;
        QTest::newRow("Shift+A beeps")
            << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << none << 1;
        // Only Escape without modifiers cancels. With Shift it is judged like any other key and
        // refused.
        QTest::newRow("Shift+Escape beeps")
            << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << none << 1;
        // The modifier would do, but ShortcutKeys::key finds no name for F5, so there is nothing
        // to store.
        QTest::newRow("Ctrl+F5 has no name") << int(Qt::Key_F5) << ctrl << false << none << 1;
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << true << AppKeyboardShortcut{0, u"a"_s, 256} << 0;
        // This is the value the button already has. Recording it again still counts as a recording
        // and emits the signal once.
        QTest::newRow("Ctrl+Shift+Space") << int(Qt::Key_Space) << (Qt::ControlModifier | Qt::ShiftModifier)
                                          << true << defaultShortcut(AppShortcutID::showCommandBar) << 0;
        QTest::newRow("Alt+Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::AltModifier) << true
                                    << AppKeyboardShortcut{53, u"escape"_s, 2048} << 0;
        QTest::newRow("Super+Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::MetaModifier) << true
                                   << AppKeyboardShortcut{48, u"tab"_s, 4096} << 0;
        // Shift turns Tab into Backtab in Qt. The key is stored as Tab, code 48, and Shift stays
        // in the bits: 256 + 512 = 768.
        QTest::newRow("Ctrl+Shift+Backtab")
            << int(Qt::Key_Backtab) << (Qt::ControlModifier | Qt::ShiftModifier) << true
            << AppKeyboardShortcut{48, u"tab"_s, 768} << 0;
        // The keypad modifier is dropped from the bits, leaving 256 for Ctrl. Code 76 is what
        // tells this key from Return, code 36, as both are named "return".
        QTest::newRow("Ctrl+keypad Enter") << int(Qt::Key_Enter) << (Qt::ControlModifier | Qt::KeypadModifier)
                                           << true << AppKeyboardShortcut{76, u"return"_s, 256} << 0;
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << ctrl << true
                                     << AppKeyboardShortcut{36, u"return"_s, 256} << 0;
        // 0x1B00 is all four bits together: 256 + 512 + 2048 + 4096 = 6912.
        QTest::newRow("all four with Page Down")
            << int(Qt::Key_PageDown)
            << (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier) << true
            << AppKeyboardShortcut{121, u"pageDown"_s, 0x1B00} << 0;
    }
    void keyPressesWhileRecording()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, recorded);
        QFETCH(AppKeyboardShortcut, shortcut);
        QFETCH(int, beeps);
        Host h;
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        // A window shortcut on the same keys must not take the press away from the recorder.
        int windowShortcut = 0;
        // Qt lets a matching shortcut take a key press before the focus widget sees it, unless the
        // widget accepts the ShortcutOverride event sent first. The recorder has to claim its keys
        // that way, also those it then refuses.
        auto *clash = new QShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))), &h.window);
        connect(clash, &QShortcut::activated, &h.window, [&windowShortcut] { ++windowShortcut; });
        const AppKeyboardShortcut before = h.recorder->shortcut();
        QTest::mouseClick(h.recorder, Qt::LeftButton);

        QTest::keyClick(h.recorder, Qt::Key(key), modifiers);

        QCOMPARE(h.beeps, beeps);
        QCOMPARE(windowShortcut, 0);
        // After a refusal the user can simply try again: still recording, still focused, old value
        // kept and the hot keys still suspended.
        if (!recorded) {
            QVERIFY(h.recorder->isRecording());
            QCOMPARE(h.recorder->text(), u"Press keys"_s);
            QCOMPARE(QApplication::focusWidget(), h.recorder);
            QCOMPARE(h.recorded->count(), 0);
            QCOMPARE(h.recorder->shortcut(), before);
            QVERIFY(h.hotKeys.isSuspended());
            return;
        }
        QCOMPARE(h.recorded->count(), 1);
        // First emission, first argument: the signal carries the new shortcut itself.
        QCOMPARE(h.recorded->at(0).at(0).value<AppKeyboardShortcut>(), shortcut);
        QVERIFY(!h.recorder->isRecording());
        QCOMPARE(h.recorder->shortcut(), shortcut);
        QCOMPARE(h.recorder->text(), QString(shortcut.displayText()).replace(u'&', u"&&"_s));
        // Qt's own name for the Super key must not reach the user.
        QVERIFY(!h.recorder->text().contains(u"Meta"_s));
        QCOMPARE(accessibleText(h.recorder, QAccessible::Value), shortcut.displayText());
        // The keyboard stays where it was.
        QCOMPARE(QApplication::focusWidget(), h.recorder);
        QVERIFY(!h.hotKeys.isSuspended());
        QVERIFY(h.grabsHeld());
        // The whole text fits the button, however long it is, once the layout has had its turn.
        const int needed = h.recorder->fontMetrics().horizontalAdvance(shortcut.displayText());
        // The new size hint takes effect only when the event loop runs the layout, so this retries
        // instead of checking once. The plain text is measured, because a doubled ampersand is
        // drawn as one.
        QTRY_VERIFY2(needed + 8 <= h.recorder->width(),
                     qPrintable(u"%1 px of text in a %2 px button"_s.arg(needed).arg(h.recorder->width())));
        // A short text such as Ctrl+A must not shrink the button below its minimum.
        QVERIFY(h.recorder->width() >= ShortcutRecorderButton::minimumFrame.width());
    }

    void escapeAloneCancelsAndKeepsTheOldValue()
    {
        Host h;
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        const AppKeyboardShortcut before = h.recorder->shortcut();
        QTest::mouseClick(h.recorder, Qt::LeftButton);
        QTest::keyClick(h.recorder, Qt::Key_Escape);
        QVERIFY(!h.recorder->isRecording());
        QCOMPARE(h.recorder->shortcut(), before);
        QCOMPARE(h.recorder->text(), before.displayText());
        QCOMPARE(h.recorded->count(), 0);
        QCOMPARE(h.beeps, 0);
        // The keyboard stays where it was.
        QCOMPARE(QApplication::focusWidget(), h.recorder);
        QVERIFY(!h.hotKeys.isSuspended());
        QVERIFY(h.grabsHeld());
    }

    // Plain Tab, Backtab and the arrows move on as from any control, ending the recording
    // quietly; with a modifier that makes a global shortcut they are recorded (see above).
    void plainTabBacktabAndArrowsLeaveWhileRecording_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers();
        // Shift+Tab arrives as Backtab with Shift held. Shift makes no global shortcut, so this
        // counts as plain and moves the focus, while Ctrl+Shift+Backtab is recorded.
        QTest::newRow("Backtab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers();
        QTest::newRow("Left") << int(Qt::Key_Left) << Qt::KeyboardModifiers();
    }
    void plainTabBacktabAndArrowsLeaveWhileRecording()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Host h;
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        const AppKeyboardShortcut before = h.recorder->shortcut();
        QTest::mouseClick(h.recorder, Qt::LeftButton);
        QVERIFY(h.recorder->isRecording());
        QTest::keyClick(h.recorder, Qt::Key(key), modifiers);
        // The recorder and the field are the only two stops in the focus chain, so going forwards
        // and going backwards both end on the field.
        QCOMPARE(QApplication::focusWidget(), h.field);
        QVERIFY(!h.recorder->isRecording());
        QCOMPARE(h.recorder->shortcut(), before);
        QCOMPARE(h.recorder->text(), before.displayText());
        QCOMPARE(h.recorded->count(), 0);
        QCOMPARE(h.beeps, 0);
        QVERIFY(!h.hotKeys.isSuspended());
        QVERIFY(h.grabsHeld());
    }

    void modifierKeysAloneChangeNothing()
    {
        Host h;
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        QTest::mouseClick(h.recorder, Qt::LeftButton);
        // Pressing Ctrl, then Shift with it, and so on: each press reports the modifiers held so far.
        Qt::KeyboardModifiers held;
        const QList<QPair<Qt::Key, Qt::KeyboardModifier>> keys{
            {Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Shift, Qt::ShiftModifier},
            {Qt::Key_Alt, Qt::AltModifier},         {Qt::Key_Meta, Qt::MetaModifier},
            {Qt::Key_Super_L, Qt::MetaModifier},    {Qt::Key_AltGr, Qt::GroupSwitchModifier},
            {Qt::Key_CapsLock, Qt::NoModifier}};
        // Presses and releases are sent apart, not with keyClick, so that the keys pile up: Ctrl,
        // then Ctrl+Shift, then Ctrl+Shift+Alt. By then the modifiers alone would make a valid
        // shortcut, yet without a proper key nothing may be recorded or refused.
        for (const auto &[key, modifier] : keys) {
            held |= modifier;
            QTest::sendKeyEvent(QTest::Press, h.recorder, key, QString(), held);
        }
        // Each release still reports the full set, so letting go of a modifier must not end the
        // recording or beep either.
        for (const auto &[key, modifier] : keys)
            QTest::sendKeyEvent(QTest::Release, h.recorder, key, QString(), held);
        QCOMPARE(h.beeps, 0);
        QVERIFY(h.recorder->isRecording());
        QCOMPARE(h.recorder->text(), u"Press keys"_s);
        QCOMPARE(h.recorded->count(), 0);
    }

    void movingTheFocusAwayEndsRecordingQuietly()
    {
        Host h;
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        const AppKeyboardShortcut before = h.recorder->shortcut();
        QTest::mouseClick(h.recorder, Qt::LeftButton);
        // The click moves the focus to the field, and losing the focus is what ends the recording,
        // with the same outcome as Escape.
        QTest::mouseClick(h.field, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), h.field);
        QVERIFY(!h.recorder->isRecording());
        QCOMPARE(h.recorder->text(), before.displayText());
        QCOMPARE(h.recorded->count(), 0);
        QCOMPARE(h.beeps, 0);
        QVERIFY(!h.hotKeys.isSuspended());
        QVERIFY(h.grabsHeld());
    }

    void aSecondClickWhileRecordingChangesNothing()
    {
        Host h;
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        QSignalSpy suspended(&h.hotKeys, &GlobalHotKey::suspendedChanged);
        QTest::mouseClick(h.recorder, Qt::LeftButton);
        QTest::mouseClick(h.recorder, Qt::LeftButton);
        QVERIFY(h.recorder->isRecording());
        QCOMPARE(h.recorder->text(), u"Press keys"_s);
        // One change for two clicks: the second neither suspends again nor resumes in between. A
        // suspension counted twice could leave the hot keys off after the single end of the
        // recording.
        QCOMPARE(suspended.count(), 1);
        QTest::keyClick(h.recorder, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(h.recorded->count(), 1);
        // The second change is the resume, so suspend and resume come in one pair for the whole
        // recording.
        QCOMPARE(suspended.count(), 2);
        QVERIFY(!h.hotKeys.isSuspended());
    }

    void aValueFromTheOwnerWhileRecordingShowsWhenRecordingEnds()
    {
        Host h;
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        QTest::mouseClick(h.recorder, Qt::LeftButton);
        // The new value is taken at once, but the prompt stays on the button until the recording
        // is over.
        h.recorder->setShortcut({40, u"k"_s, HotKeyModifiers::option});
        QCOMPARE(h.recorder->text(), u"Press keys"_s);
        QTest::keyClick(h.recorder, Qt::Key_Escape);
        // Escape drops the recording, not the owner's value: the button shows Alt+K and not the
        // Ctrl+Shift+Space it had when the recording began.
        QCOMPARE(h.recorder->text(), u"Alt+K"_s);
    }

    void destroyingTheButtonWhileRecordingGivesTheKeysBack()
    {
        Host h;
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        QTest::mouseClick(h.recorder, Qt::LeftButton);
        QVERIFY(h.hotKeys.isSuspended());
        // No key press or focus change ends this recording, so the destructor has to resume the
        // hot keys. A deleted child leaves its parent's list, so the window does not delete it
        // again; h.recorder dangles from here on.
        delete h.recorder;
        QVERIFY(!h.hotKeys.isSuspended());
        QVERIFY(h.grabsHeld());
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(tst_ShortcutRecorder)
#include "tst_ShortcutRecorder.moc"
