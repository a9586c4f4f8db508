#pragma once

#include <QString>

// A prompt of about `size` characters in lines of headings, items, bold, italic, code and tokens,
// the mix the markdown benchmarks load, edit and write back.
inline QString markdownSampleText(qsizetype size)
{
    QString text;
    text.reserve(size + 100);
    for (int i = 0; text.size() < size; ++i) {
        switch (i % 5) {
        case 0:
            text += QStringLiteral("## Step %1 of the plan\n").arg(i);
            break;
        case 1:
            text += QStringLiteral("- read **all** the files in folder %1 before you start\n").arg(i);
            break;
        case 2:
            text +=
                QStringLiteral("%1. check `value_%1` and *note* what changed since the last run\n").arg(i);
            break;
        case 3:
            text += QStringLiteral("Plain paragraph %1 with a {{VAR:name}} token and some ordinary words.\n")
                        .arg(i);
            break;
        default:
            text += QStringLiteral("\n");
            break;
        }
    }
    return text;
}
