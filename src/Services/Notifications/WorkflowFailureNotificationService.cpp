/*
 * Turns an automated run that failed or timed out into a desktop notification, and a click on it,
 * or a run URL, back into a call of m_openRun. notify() filters the run, works out its label,
 * profile and reason, and drops a repeat of the same three within a time window. The reason comes
 * from the run's parsed text, else from its raw outputs, else from its error message. The run's id
 * travels in userInfo, from which onResponse() reads it back.
 */
#include "Services/Notifications/WorkflowFailureNotificationService.h"

#include "Backends/CLIOutputParsers.h"
#include "Models/AIProfile.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/Clock.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <array>

namespace {

// Counted in graphemes, as the user sees characters, not in UTF-16 units. The "..." of a shortened
// summary comes on top of it.
constexpr qsizetype summaryLength = 96;

const QString automationLabel = QStringLiteral("Automation");
const QString untitledProfileLabel = QStringLiteral("Untitled profile");
const QString unknownProfileLabel = QStringLiteral("AI Profile");
const QString timedOutReason = QStringLiteral("Request timed out");
const QString failedReason = QStringLiteral("Run failed");

// Every run of white space becomes one space, in one pass.
QString collapsedWhiteSpace(QStringView text)
{
    QString collapsed;
    collapsed.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // Only the first space of a run is added, so "a \n\t b" becomes "a b". White space at
            // either end shrinks to one space too, which the caller trims.
            if (!inSpace)
                collapsed += u' ';
            inSpace = true;
        } else {
            collapsed += c;
            inSpace = false;
        }
    }
    return collapsed;
}

// A reason is read from a text's beginning: a tool that prints megabytes says why it failed there,
// and this runs on the GUI thread as the run ends, where the whole would cost its length.
constexpr qsizetype scannedLength = 4096;

QStringView beginning(QStringView text)
{
    if (text.size() <= scannedLength)
        return text;
    qsizetype end = scannedLength;
    // A cut between the halves of a surrogate pair would leave half a character at the end, so the
    // view then stops at 4095 units.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.first(end);
}

bool isReadable(QStringView text)
{
    // Judged by the beginning alone: a text whose first 4096 units are blank counts as unreadable,
    // whatever follows.
    const QStringView head = beginning(text);
    return !UnicodeText::trimmed(head).isEmpty() &&
           !WorkflowFailureNotificationService::looksStructured(head);
}

// The normalizers' text when one of them can read `output` and finds something readable.
std::optional<QString> normalizedReadableText(const QString &output)
{
    using Normalizer = NormalizedCLIResult (*)(const QString &);
    constexpr std::array<Normalizer, 4> normalizers{&normalizeClaudeOutput, &normalizeGeminiOutput,
                                                    &normalizeCodexOutput, &normalizeOpenCodeOutput};
    for (Normalizer normalize : normalizers) {
        const NormalizedCLIResult result = normalize(output);
        // A parse that succeeds but gives blank or still structured text does not end the search;
        // the next normalizer gets its turn. The first readable result wins, so the order of the
        // array matters.
        if (result.parseStatus != CLIJsonParseStatus::failed && isReadable(result.parsedTextOutput))
            return UnicodeText::trimmed(result.parsedTextOutput);
    }
    return std::nullopt;
}

QString percentDecoded(QStringView text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

QString WorkflowFailureNotificationService::requestIdentifier(const QUuid &runID)
{
    // Built from the run's id, so notices of different runs stand side by side while a second one
    // for the same run replaces the first.
    return QStringLiteral("workflow-failure-") + UuidText::format(runID);
}

WorkflowFailureNotificationService::WorkflowFailureNotificationService(SettingsService &settings,
                                                                       UserNotificationCenter &center,
                                                                       RunOpener openRun, const Clock &clock,
                                                                       QObject *parent)
    : QObject(parent), m_settings(settings), m_center(center), m_openRun(std::move(openRun)), m_clock(clock)
{
    connect(&m_center, &UserNotificationCenter::responseReceived, this,
            &WorkflowFailureNotificationService::onResponse);
}

void WorkflowFailureNotificationService::setup()
{
    m_center.setup();
}

void WorkflowFailureNotificationService::notify(const Run &run)
{
    if (!m_settings.settings().notifyOnAutonomousWorkflowFailures)
        return;
    if (run.triggerType != RunOrigin::automated)
        return;
    if (run.status != RunStatus::failed && run.status != RunStatus::timeout)
        return;

    const QString title = label(run);
    const QString profile = profileLabel(run);
    const QString reason = failureReason(run);
    // The last of the checks, because a yes also records the three texts. Asked earlier, a run
    // that is then filtered out could silence a later one that should be told.
    if (!shouldNotify(title, profile, reason, m_clock.now()))
        return;

    QStringList parts;
    for (const QString &part : {title, profile, reason}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    // A run labelled Nightly with the profile Writer that timed out gets the title "Nightly
    // Failed" and a body naming Nightly, Writer and "Request timed out", set apart by bullets.
    UserNotificationRequest request;
    request.identifier = requestIdentifier(run.id);
    request.title = title + QStringLiteral(" Failed");
    request.body = parts.join(QStringLiteral(" \u2022 "));
    request.categoryIdentifier = categoryIdentifier();
    request.actions = {UserNotificationAction{viewResultActionIdentifier(), viewResultActionTitle()}};
    request.userInfo.insert(runIDKey(), UuidText::format(run.id));
    m_center.add(request);
}

bool WorkflowFailureNotificationService::shouldNotify(const QString &label, const QString &profileLabel,
                                                      const QString &reason, const QDateTime &now)
{
    constexpr qint64 windowMilliseconds = deduplicationWindowSeconds * 1000;
    // Expired entries go first, so any key still found below is a repeat within the window, and
    // the map holds no more than one window's notices. An entry exactly as old as the window has
    // expired.
    m_recentNotifications.removeIf([&](const std::pair<const QString &, QDateTime &> &entry) {
        return entry.second.msecsTo(now) >= windowMilliseconds;
    });
    const QString key = label + u'|' + profileLabel + u'|' + reason;
    // A repeat does not renew the stored time. The window runs from the last notice let through,
    // so a failure that keeps recurring is told again once it has passed.
    if (m_recentNotifications.contains(key))
        return false;
    m_recentNotifications.insert(key, now);
    return true;
}

QString WorkflowFailureNotificationService::label(const Run &run)
{
    const QString name = UnicodeText::trimmed(run.triggerNameSnapshot.value_or(QString()));
    return name.isEmpty() ? automationLabel : name;
}

QString WorkflowFailureNotificationService::profileLabel(const Run &run)
{
    if (!run.aiProfileSnapshot)
        return unknownProfileLabel;
    // Bytes that are no JSON give a null document, which is no object either, so they end in the
    // same label as a missing snapshot. A profile that can be read but has a blank name is called
    // untitled instead.
    const QJsonDocument document = QJsonDocument::fromJson(*run.aiProfileSnapshot);
    if (!document.isObject())
        return unknownProfileLabel;
    const auto profile = AIProfile::fromJson(document.object(), JsonDateForm::iso8601);
    if (!profile)
        return unknownProfileLabel;
    const QString name = UnicodeText::trimmed(profile->name);
    return name.isEmpty() ? untitledProfileLabel : name;
}

bool WorkflowFailureNotificationService::looksStructured(QStringView text)
{
    const QString trimmed = UnicodeText::trimmed(text);
    // Both signs are needed, the opening bracket and one of the quoted keys: "[1] cannot open"
    // passes as plain text, {"type":"x"} does not. The test looks at the text without parsing it,
    // since isReadable() hands over only a beginning, which may stop in the middle of an object.
    if (!trimmed.startsWith(u'{') && !trimmed.startsWith(u'['))
        return false;
    static const std::array<QString, 7> keys{
        QStringLiteral("\"type\""),       QStringLiteral("\"result\""),    QStringLiteral("\"response\""),
        QStringLiteral("\"session_id\""), QStringLiteral("\"thread_id\""), QStringLiteral("\"sessionID\""),
        QStringLiteral("\"error\""),
    };
    for (const QString &key : keys) {
        if (trimmed.contains(key))
            return true;
    }
    return false;
}

QString WorkflowFailureNotificationService::failureReason(const Run &run)
{
    // An unreadable parsed text does not settle the reason; the search goes on with the raw
    // outputs below.
    if (run.parsedTextOutput && isReadable(*run.parsedTextOutput))
        return failureReasonSummary(*run.parsedTextOutput, run.status);
    // The tools' parsers read a text whole; a longer one was parsed where its run ended (the parsed
    // text above), and parsing it again here would cost its length on the GUI thread.
    constexpr qsizetype longestParsed = 64 * 1024;
    // The raw JSON is tried before the plain output. An output of exactly 65536 units is still
    // parsed, a longer one is skipped.
    for (const std::optional<QString> &output : {run.rawJsonResult, std::optional<QString>(run.output)}) {
        if (!output || output->size() > longestParsed || UnicodeText::trimmed(*output).isEmpty())
            continue;
        if (const auto text = normalizedReadableText(*output))
            return failureReasonSummary(*text, run.status);
    }
    // The last resort; without an error message the summary falls back to a fixed phrase chosen by
    // the status.
    return failureReasonSummary(run.errorMessage, run.status);
}

QString WorkflowFailureNotificationService::failureReasonSummary(const std::optional<QString> &text,
                                                                 RunStatus status)
{
    const QString fallback = status == RunStatus::timeout ? timedOutReason : failedReason;
    if (!text)
        return fallback;
    const QStringView head = beginning(*text);
    // Kept because the message alone no longer shows the cut: a beginning that is mostly blank can
    // collapse to one short word, which must still end in "..." when more text followed.
    const bool cut = head.size() < text->size();
    const QString message = UnicodeText::trimmed(collapsedWhiteSpace(head));
    if (message.isEmpty())
        return fallback;

    // The order of these tests decides when several match: "Invalid response: timeout" is reported
    // as timed out. The wording also outranks the status, so a run marked failed whose message
    // speaks of a timeout is told as one.
    const QString lowered = UnicodeText::lowercased(message);
    if (lowered.contains(u"timed out") || lowered.contains(u"timeout"))
        return timedOutReason;
    if (lowered.contains(u"file is missing") || lowered.contains(u"no such file"))
        return QStringLiteral("File could not be processed");
    if (lowered.contains(u"invalid") && lowered.contains(u"response"))
        return QStringLiteral("Invalid response returned");
    // What looks like a crash report says nothing to the user.
    for (QStringView marker : {u" at ", u"0x", u"Traceback", u"Stack trace"}) {
        if (message.contains(marker, Qt::CaseInsensitive))
            return fallback;
    }

    // One grapheme more than the limit is enough to tell whether the message is too long without
    // counting all of it. At 96 graphemes the prefix is the whole message and is returned as it
    // is; at 97 the count exceeds the limit; at 200 the prefix is shorter than the message.
    const QString prefix = UnicodeText::graphemePrefix(message, summaryLength + 1);
    if (!cut && prefix.size() == message.size() && UnicodeText::graphemeCount(prefix) <= summaryLength)
        return message;
    // Trimmed after the cut, so that a cut at a word's end leaves no space before the dots.
    return UnicodeText::trimmed(UnicodeText::graphemePrefix(prefix, summaryLength)) + QStringLiteral("...");
}

// Reads two forms after the scheme: //run/ followed by the id as the first path component, and
// //run-history with the id in the query item named runIDKey(). Any other host gives none.
std::optional<QUuid> WorkflowFailureNotificationService::runIDFromURL(const QString &url)
{
    // Text that is no URL at all opens nothing.
    for (const QChar c : url) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    const qsizetype colon = url.indexOf(u':');
    // The scheme must match exactly, including case. A missing colon (-1) and an empty scheme (0)
    // are both turned away by the first test.
    if (colon <= 0 || QStringView(url).left(colon) != urlScheme())
        return std::nullopt;
    QStringView rest = QStringView(url).mid(colon + 1);
    // The fragment goes before the query is looked for, because a "?" after "#" belongs to the
    // fragment.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.left(hash);
    std::optional<QStringView> query;
    if (const qsizetype mark = rest.indexOf(u'?'); mark >= 0) {
        query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    if (!rest.startsWith(u"//"))
        return std::nullopt;
    rest = rest.mid(2);
    const qsizetype slash = rest.indexOf(u'/');
    QStringView host = slash >= 0 ? rest.left(slash) : rest;
    const QStringView path = slash >= 0 ? rest.mid(slash) : QStringView();
    // User information and port are ignored, so "me@run:80" is the host "run". The last "@" is the
    // one that ends the user part.
    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.mid(at + 1);
    if (const qsizetype portColon = host.lastIndexOf(u':'); portColon >= 0)
        host = host.left(portColon);

    QString idText;
    if (host == u"run") {
        // The path's components after "/": empty ones (doubled slashes) do not count.
        const auto components = path.split(u'/', Qt::SkipEmptyParts);
        if (components.isEmpty())
            return std::nullopt;
        // Later components are ignored: "//run//ID/more" gives ID.
        idText = percentDecoded(components.first());
    } else if (host == u"run-history") {
        if (!query)
            return std::nullopt;
        bool found = false;
        for (QStringView item : query->split(u'&')) {
            const qsizetype equals = item.indexOf(u'=');
            const QStringView name = equals >= 0 ? item.left(equals) : item;
            // The name is decoded before it is compared, so a percent-encoded spelling of the key
            // is found as well.
            if (percentDecoded(name) != runIDKey())
                continue;
            // The first item of that name decides, with or without a value.
            if (equals < 0)
                return std::nullopt;
            idText = percentDecoded(item.mid(equals + 1));
            found = true;
            break;
        }
        if (!found)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // The URL's form is all that was checked so far; whether the text is an id is for
    // UuidText::parse() to say.
    return UuidText::parse(idText);
}

// True means that the URL names a run. It does not say that the run exists, and it is also
// returned when no opener was set.
bool WorkflowFailureNotificationService::parseRunURL(const QString &url)
{
    const std::optional<QUuid> runID = runIDFromURL(url);
    if (!runID)
        return false;
    if (m_openRun)
        m_openRun(*runID);
    return true;
}

void WorkflowFailureNotificationService::onResponse(const QString &requestIdentifier,
                                                    const QString &actionIdentifier,
                                                    const QMap<QString, QString> &userInfo)
{
    Q_UNUSED(requestIdentifier);
    // The button and a click on the notification itself do the same; any other action is ignored.
    if (actionIdentifier != viewResultActionIdentifier() &&
        actionIdentifier != UserNotificationCenter::defaultActionIdentifier())
        return;
    const std::optional<QUuid> runID = UuidText::parse(userInfo.value(runIDKey()));
    if (!runID)
        return;
    // After the bus callback has returned, like the platform's own response handling.
    QTimer::singleShot(0, this, [this, id = *runID] {
        if (m_openRun)
            m_openRun(id);
    });
}
