#include "Storage/UniqueCode.h"

#include "Models/PromptChainCode.h"
#include "Utilities/UnicodeText.h"

QString numberedCode(const QString &code, qint64 n)
{
    const QString suffix = QLatin1Char('-') + QString::number(n);
    const qsizetype room = maximumCodeLength - suffix.size();
    QString base = code;
    if (UnicodeText::graphemeCount(base) > room) {
        base = UnicodeText::graphemePrefix(base, room);
        while (base.endsWith(QLatin1Char('-')))
            base.chop(1);
    }
    return base + suffix;
}

QString uniqueUntitledCode(const QString &base, QSet<QString> &usedCodes, const QString &fallback)
{
    QString code = PromptChainCode::normalized(base);
    if (PromptChainCode::validationMessage(code))
        code = fallback;
    QString candidate = code;
    for (qint64 n = 2; usedCodes.contains(candidate); ++n)
        candidate = numberedCode(code, n);
    usedCodes.insert(candidate);
    return candidate;
}
