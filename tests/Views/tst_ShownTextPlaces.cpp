// Texts from outside (names, paths, a package's words) reach the screen only as plain text,
// escaped and bounded by ShownText: the places that show them are found in the sources, and what
// the alert, the project list and the tooltips show is checked.
#include "Models/Project.h"
#include "Utilities/ShownText.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Presenters/AlertPresenter.h"
#include "Views/Sidebar/ProjectSidebarRow.h"
#include "Views/Style/Theme.h"

#include <QAccessible>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

namespace {

const QString sourceRoot = QStringLiteral(VC_SOURCE_DIR "/src/");

// Each source file below src/ (its path from there) with its comments blanked out.
QMap<QString, QString> sources()
{
    QMap<QString, QString> read;
    QDirIterator files(sourceRoot, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            read.insert(path.mid(sourceRoot.size()),
                        QString::fromUtf8(file.readAll()).replace(comments, QString()));
    }
    return read;
}

// The argument of each call of `call` in `code` ("setToolTip(" → what stands between its
// parentheses), on one line.
QStringList argumentsOf(const QString &code, const QString &call)
{
    QStringList found;
    for (qsizetype at = code.indexOf(call); at >= 0; at = code.indexOf(call, at + 1)) {
        qsizetype end = at + call.size();
        for (int depth = 1; end < code.size() && depth > 0; ++end)
            depth += code.at(end) == u'(' ? 1 : code.at(end) == u')' ? -1 : 0;
        found.append(code.mid(at + call.size(), end - 1 - at - call.size()).simplified());
    }
    return found;
}

// Whether a tooltip's text is the application's own wording as written, or went through the
// escape for tooltips.
bool isLiteralOrShown(const QString &argument)
{
    static const QRegularExpression literal(QStringLiteral(R"(^(QStringLiteral\(|tr\(|u?"|QString\(\)))"));
    return literal.match(argument).hasMatch() || argument.contains(QStringLiteral("ShownText::toolTip("));
}

// The tooltips made of the application's own wording that is not written where the tooltip is set:
// a parameter, a hint or a help text built nearby from literals. A new tooltip that is neither
// written out nor passed through ShownText::toolTip must join this list, or go through it.
const QMap<QString, QStringList> &ownWordings()
{
    static const QMap<QString, QStringList> places{
        {QStringLiteral("App/Tray.cpp"), {QStringLiteral("AppInfo::displayName()")}},
        {QStringLiteral("Views/AIProfiles/AIProfileEditorView.cpp"),
         {QStringLiteral("tip"), QStringLiteral("help"), QStringLiteral("line.toggleToolTip")}},
        {QStringLiteral("Views/CommandBar/CommandBarActionButton.cpp"), {QStringLiteral("help")}},
        // The label's text, through ShownText::toolTip in shownToolTip().
        {QStringLiteral("Views/Controls/ElidedLabel.cpp"),
         {QStringLiteral("shownToolTip()"), QStringLiteral("cut ? shownToolTip() : QString()")}},
        {QStringLiteral("Views/Controls/InfoHelpIcon.cpp"), {QStringLiteral("text")}},
        // "Copy " and the copied block's own title.
        {QStringLiteral("Views/Controls/CopyFeedbackButton.cpp"),
         {QStringLiteral("this, m_helpTitle"),
          QStringLiteral("this, copied ? QStringLiteral(\"Copied\") : m_helpTitle")}},
        // The typed path, through ShownText::toolTip a line above.
        {QStringLiteral("Views/Controls/PathLineEdit.cpp"), {QStringLiteral("wanted")}},
        {QStringLiteral("Views/MainWindow/IconRailButton.cpp"),
         {QStringLiteral("look.toolTip"), QStringLiteral("this, title")}},
        {QStringLiteral("Views/Controls/RunStatusDot.cpp"), {QStringLiteral("this, label(m_status)")}},
        {QStringLiteral("Views/MarkdownEditor/MarkdownRichTextEditor.cpp"),
         {QStringLiteral("button, label")}},
        {QStringLiteral("Views/PromptEditor/RunBehaviorSection.cpp"), {QStringLiteral("toolTip")}},
        {QStringLiteral("Views/PromptSidebar/PromptSidebarRow.cpp"),
         {QStringLiteral("help + QStringLiteral(\" (\") + shortcut.toString(QKeySequence::NativeText) + "
                         "QLatin1Char(')')"),
          QStringLiteral("historyHint")}},
        {QStringLiteral("Views/RunDialogs/PromptVariablesDialog.cpp"),
         {QStringLiteral("PromptVariablesForm::checkboxToolTip()")}},
        {QStringLiteral("Views/Settings/GeneralSettingsPage.cpp"),
         {QStringLiteral("timeoutHint"), QStringLiteral("edgeHint")}},
        {QStringLiteral("Views/Settings/SettingsRows.cpp"), {QStringLiteral("hint")}},
        {QStringLiteral("Views/Settings/ShortcutRecorderButton.cpp"), {QStringLiteral("display.toolTip")}},
        {QStringLiteral("Views/Settings/StorageSettingsPage.cpp"), {QStringLiteral("help")}},
        {QStringLiteral("Views/Settings/TransferSettingsPage.cpp"), {QStringLiteral("snippetsHelp")}},
        // Accessibility::setLabelAndToolTip's own parameter: its callers are checked too.
        {QStringLiteral("Views/Style/Accessibility.cpp"),
         {QStringLiteral("text"), QStringLiteral("QWidget *widget, const QString &text")}},
        {QStringLiteral("Views/Style/Accessibility.h"),
         {QStringLiteral("QWidget *widget, const QString &text")}},
        {QStringLiteral("Views/Triggers/TriggerEditorParts.cpp"),
         {QStringLiteral("action + QStringLiteral(\" (Alt+E)\")")}},
        {QStringLiteral("Views/Editing/HeaderButtons.cpp"),
         {QStringLiteral("this, label"),
          QStringLiteral(
              "this, pinned ? QStringLiteral(\"Unpin prompt\") : QStringLiteral(\"Pin prompt\")")}},
        {QStringLiteral("Views/PromptSidebar/PromptSidebarView.cpp"), {QStringLiteral("this, label")}},
        // A model's tooltip roles: the "new" row's own wording, the whole date of a run.
        {QStringLiteral("Views/Controls/LibraryListModel.cpp"),
         {QStringLiteral("return row.toolTip.isEmpty() ? QVariant() : QVariant(row.toolTip)")}},
        {QStringLiteral("Views/RunHistory/RunHistoryTableModel.cpp"),
         {QStringLiteral(
             "return index.column() == started ? QVariant(cellText(row, started)) : QVariant()")}},
    };
    return places;
}

Project projectNamed(const QString &name)
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = name;
    return project;
}

// Markup, a link, direction controls and line breaks: what a package's name may hold.
const QString hostile = QStringLiteral("<b>BOLD<b> <font size=7 color=red>HUGE</font> "
                                       "<a href=\"https://example.invalid\">link</a> R&D \u202eTROPER\nline");

} // namespace

class tst_ShownTextPlaces : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    void initTestCase()
    {
        theme.setScheme(ColorScheme::light);
        QAccessible::setActive(true);
    }

    // Every message box sets its texts through MessageBoxText, which shows both plain; none is made
    // by QMessageBox's static helpers, whose texts Qt takes for markup when they look like it.
    void everyMessageBoxShowsPlainText()
    {
        static const QRegularExpression makesBox(
            QStringLiteral(R"(new QMessageBox\b|QMessageBox\s+\w+\s*\()"));
        static const QRegularExpression bypasses(QStringLiteral(
            R"(setInformativeText\(|setDetailedText\(|QMessageBox::(warning|critical|information|question|about)\s*\()"));
        const QMap<QString, QString> code = sources();
        QVERIFY(code.size() > 100);
        int boxes = 0;
        for (auto file = code.cbegin(); file != code.cend(); ++file) {
            if (file.key() == u"Views/Presenters/MessageBoxText.cpp")
                continue;
            QVERIFY2(!file.value().contains(bypasses), qPrintable(file.key()));
            if (!file.value().contains(makesBox))
                continue;
            ++boxes;
            QVERIFY2(file.value().contains(QStringLiteral("MessageBoxText::set(")),
                     qPrintable(file.key() + QStringLiteral(" makes a message box: set its texts through "
                                                            "MessageBoxText::set")));
        }
        // The alert, the confirmations, the update error, the settings alert, the launch alerts...
        QVERIFY(boxes >= 7);
    }

    // Every tooltip is written out, passed through ShownText::toolTip, or one of the application's
    // own wordings listed above; the list stays true.
    void everyToolTipIsOwnWordingOrShown()
    {
        const QMap<QString, QString> code = sources();
        QMap<QString, QStringList> seen;
        for (auto file = code.cbegin(); file != code.cend(); ++file) {
            QStringList given = argumentsOf(file.value(), QStringLiteral("setToolTip("));
            given += argumentsOf(file.value(), QStringLiteral("setLabelAndToolTip("));
            static const QRegularExpression role(QStringLiteral(R"(case Qt::ToolTipRole:\s*([^;]*);)"));
            for (auto match = role.globalMatch(file.value()); match.hasNext();)
                given.append(match.next().captured(1).simplified());
            for (const QString &argument : std::as_const(given)) {
                if (isLiteralOrShown(argument) || argument.contains(QRegularExpression(QStringLiteral(
                                                      R"(^\w+(->\w+)*, (QStringLiteral\(|tr\())"))))
                    continue;
                seen[file.key()].append(argument);
                QVERIFY2(ownWordings().value(file.key()).contains(argument),
                         qPrintable(file.key() + QStringLiteral(": setToolTip(") + argument +
                                    QStringLiteral(") — pass a text from outside through ShownText::toolTip, "
                                                   "or list the application's own wording here")));
            }
        }
        for (auto place = ownWordings().cbegin(); place != ownWordings().cend(); ++place) {
            for (const QString &argument : place.value())
                QVERIFY2(seen.value(place.key()).contains(argument),
                         qPrintable(place.key() + QStringLiteral(": ") + argument));
        }
    }

    // The tooltip escape: a text Qt would take for markup is written as markup that shows exactly
    // it; a plain one stays as it is; either is bounded and shows its controls as escapes.
    void toolTipsShowTheTextAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("plain") << QStringLiteral("Quarterly report") << QStringLiteral("Quarterly report")
                               << false;
        QTest::newRow("line breaks stay") << QStringLiteral("a\nb") << QStringLiteral("a\nb") << false;
        QTest::newRow("markup") << QStringLiteral("<b>BOLD</b>") << QStringLiteral("<b>BOLD</b>") << true;
        QTest::newRow("an entity") << QStringLiteral("a &lt; b") << QStringLiteral("a &lt; b") << true;
        QTest::newRow("direction control and joiner")
            << QStringLiteral("Evil\u202eTROPER a\u200db") << QStringLiteral("Evil\\u202eTROPER a\\u200db")
            << false;
        QTest::newRow("bounded") << QString(2000, u'x')
                                 << QString(239, u'x') + QChar(0x2026) + QString(240, u'x') << false;
    }
    void toolTipsShowTheTextAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, wrapped);
        const QString tip = ShownText::toolTip(text);
        QCOMPARE(Qt::mightBeRichText(tip), wrapped);
        if (!wrapped) {
            QCOMPARE(tip, shown);
            return;
        }
        // What a tooltip's label makes of it, as Qt shows a tooltip that looks like markup.
        QTextDocument document;
        document.setHtml(tip);
        QCOMPARE(document.toPlainText(), shown);
    }

    // The alert shows a message holding markup and a link as written, in both of its labels, and
    // says it so to a screen reader; nothing in it is a link.
    void theAlertShowsItsMessageAsPlainText()
    {
        QWidget window;
        std::optional<QString> message =
            QStringLiteral("This run cannot be re-run because an input file is missing: /tmp/") + hostile;
        AlertPresenter presenter(
            &window, [&] { return message; }, [&] { message.reset(); });
        for (const QString &title : {QString(), QStringLiteral("Unable to re-run prompt")}) {
            presenter.setTitle(title);
            presenter.refresh();
            QMessageBox *box = presenter.dialog();
            QVERIFY(box);
            QList<QLabel *> shown;
            for (QLabel *label : box->findChildren<QLabel *>()) {
                if (label->text() == *message)
                    shown.append(label);
            }
            QCOMPARE(shown.size(), 1);
            QLabel *label = shown.first();
            QCOMPARE(label->objectName(), title.isEmpty() ? QStringLiteral("qt_msgbox_label")
                                                          : QStringLiteral("qt_msgbox_informativelabel"));
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(!label->openExternalLinks());
            QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), *message);
            if (!title.isEmpty())
                QCOMPARE(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->textFormat(),
                         Qt::PlainText);
            message.reset();
            presenter.refresh();
            message =
                QStringLiteral("This run cannot be re-run because an input file is missing: /tmp/") + hostile;
        }
    }

    // The main window's project list shows a package's name with its controls and line breaks as
    // escapes, cut to a name's length: one line, never reordered, never wider than a row allows.
    void theProjectListShowsANameEscaped()
    {
        const QString name = QStringLiteral("R&D \u202eTROPER\nline <b>x</b> ") + QString(400, u'x');
        ProjectSidebarRow row(projectNamed(name));
        auto *label = row.findChild<ElidedLabel *>();
        QVERIFY(label);
        QCOMPARE(label->text(), ShownText::shortened(name));
        QVERIFY(!label->text().contains(u'\n'));
        QVERIFY(!label->text().contains(QChar(0x202e)));
        QVERIFY(label->text().contains(QStringLiteral("\\u202eTROPER\\nline")));
        QVERIFY(label->width() <= ProjectSidebarRow::maximumNameWidth);
    }
};

QTEST_MAIN(tst_ShownTextPlaces)
#include "tst_ShownTextPlaces.moc"
