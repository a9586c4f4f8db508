#include "Utilities/CredentialShapes.h"

#include <QRegularExpression>

namespace CredentialShapes {

namespace {

const QString placeholder = QStringLiteral("[redacted]");

// Each alternative captures the credential part in a group of its own; the rest of a match (an
// option's name, a "Bearer ") stays.
const QRegularExpression &shapes()
{
    // A part starts at the start of the text or after a character that cannot be inside a key.
    static const QString start = QStringLiteral("(?<![A-Za-z0-9_\\-])");
    static const QRegularExpression expression(
        start +
            // Service keys: a known prefix and more than eight key characters, among them a digit or
            // a capital. Generated keys always have one; prose and code built on the same prefixes
            // ("sk-learn-compatible", "hf_hub_download") has neither, and a tool's answer keeps it.
            QStringLiteral("((?:sk-|sk_|ghp_|gho_|ghs_|ghu_|ghr_|github_pat_|glpat-|xox[abpr]-|hf_|AIza|AKIA)"
                           "(?=[A-Za-z0-9_\\-]*(?-i:[0-9A-Z]))[A-Za-z0-9_\\-]{9,})") +
            // A JSON web token: three base64url parts, the first an encoded "{".
            QStringLiteral("|") + start +
            QStringLiteral("(eyJ[A-Za-z0-9_\\-]+\\.[A-Za-z0-9_\\-]+\\.[A-Za-z0-9_\\-]+)") +
            // A bearer token with a digit in it.
            QStringLiteral("|") + start +
            QStringLiteral("bearer[ \\t]+((?=[A-Za-z0-9._~+/=\\-]*[0-9])[A-Za-z0-9._~+/=\\-]{9,})") +
            // The value of an option named for a credential: anything after "=", a word with a digit
            // after a blank ("--token does" is prose).
            QStringLiteral("|(?<![^\\s\"'])--?(?:api[-_]?key|(?:access|auth|refresh|bearer)[-_]?token|token|"
                           "(?:client[-_]?)?secret|password|passwd)(?:=([^\\s\"'\\\\]+)|[ \\t]+"
                           "((?=[^\\s\"'\\\\]*[0-9])[^\\s\"'\\\\]+))") +
            // The value of an assignment named for a credential, as in a query string.
            QStringLiteral("|") + start +
            QStringLiteral("(?:api[-_]?key|(?:access|auth|refresh)[-_]token|token|(?:client[-_])?secret|"
                           "password|passwd)=([^\\s&#\"'<>\\\\]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// A whole value that is "Bearer " and a token, digits or not.
const QRegularExpression &wholeBearer()
{
    static const QRegularExpression expression(
        QStringLiteral("^\\s*bearer[ \\t]+([A-Za-z0-9._~+/=\\-]{9,})\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

} // namespace

bool contains(const QString &text)
{
    return shapes().match(text).hasMatch() || wholeBearer().match(text).hasMatch();
}

QString redacted(const QString &text)
{
    if (const QRegularExpressionMatch whole = wholeBearer().match(text); whole.hasMatch()) {
        QString result = text;
        return result.replace(whole.capturedStart(1), whole.capturedLength(1), placeholder);
    }
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = shapes().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        for (int group = 1; group <= match.lastCapturedIndex(); ++group) {
            if (match.capturedStart(group) < 0)
                continue;
            result += QStringView(text).sliced(copied, match.capturedStart(group) - copied);
            result += placeholder;
            copied = match.capturedEnd(group);
            break;
        }
    }
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

} // namespace CredentialShapes
