/*
 * Cuts a run's output at its third line break.
 */
#include "Views/CommandBar/CommandBarOutputPreview.h"

QString commandBarOutputPreview(const QString &output)
{
    int breaks = 0;
    for (qsizetype i = 0; i < output.size(); ++i) {
        if (output.at(i) != QLatin1Char('\n') || (i > 0 && output.at(i - 1) == QLatin1Char('\r')))
            continue;
        // "a\nb\nc\nd" has its third break at index 5 and becomes "a\nb\nc\n…".
        if (++breaks == 3)
            return output.left(i) + QStringLiteral("\n\u2026");
    }
    return output;
}
