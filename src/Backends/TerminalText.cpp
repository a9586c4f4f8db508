#include "Backends/TerminalText.h"

#include <QRegularExpression>

namespace TerminalText {

namespace {

// Index after the CSI sequence whose parameters start at `i`.
qsizetype skipCSI(const QString &text, qsizetype i)
{
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        ++i;
        if (c >= 0x40 && c <= 0x7E)
            return i; // final byte
        if (c < 0x20 || c > 0x3F)
            return i - 1; // malformed: stop before the offending character
    }
    return i;
}

// Index after the OSC sequence whose payload starts at `i`; an unterminated one runs to the end.
qsizetype skipOSC(const QString &text, qsizetype i)
{
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        if (c == 0x07 || c == 0x9C)
            return i + 1;
        if (c == 0x1B && i + 1 < text.size() && text[i + 1] == u'\\')
            return i + 2;
        ++i;
    }
    return i;
}

} // namespace

QString withoutEscapeSequences(const QString &text)
{
    const qsizetype first = [&text] {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c == 0x1B || c == 0x9B || c == 0x9D)
                return i;
        }
        return qsizetype(-1);
    }();
    if (first < 0)
        return text;

    QString result = text.first(first);
    for (qsizetype i = first; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (c == 0x1B && i + 1 < text.size() && text[i + 1] == u'[') {
            i = skipCSI(text, i + 2);
        } else if (c == 0x9B) {
            i = skipCSI(text, i + 1);
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == u']') {
            i = skipOSC(text, i + 2);
        } else if (c == 0x9D) {
            i = skipOSC(text, i + 1);
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

QString lastFailureLine(const QString &text)
{
    static const QRegularExpression punctuationOnly(QStringLiteral(R"(^[\p{P}\p{S}\s]*$)"));
    // JavaScript's "at f (file:1:2)" and Python's "File "x.py", line 3".
    static const QRegularExpression stackFrame(QStringLiteral(R"(^(at\s+\S.*|File ".*", line \d+.*)$)"));
    // A tool's own tagged notes ("[STARTUP] Cannot measure phase …", as gemini prints while it
    // starts) report on the tool, not on the run.
    static const QRegularExpression note(QStringLiteral(R"(^\[(startup|debug|info|trace)\])"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression failure(
        QStringLiteral(R"(\b(errors?|failed|failure|fatal|exception|panic(ked)?|abort(ed)?|denied|refused|)"
                       R"(unauthori[sz]ed|forbidden|invalid|cannot|can't|could not|unable|not found|)"
                       R"(exceeded|unavailable|timed out|timeout)\b|\b(status|http)\W{0,3}[1-5]\d\d\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = withoutEscapeSequences(text).split(u'\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString trimmed = line->trimmed();
        if (trimmed.contains(punctuationOnly) || trimmed.contains(stackFrame) || trimmed.contains(note) ||
            !trimmed.contains(failure))
            continue;
        return trimmed.size() > 1000 ? trimmed.left(1000) + QChar(0x2026) : trimmed;
    }
    return {};
}

} // namespace TerminalText
