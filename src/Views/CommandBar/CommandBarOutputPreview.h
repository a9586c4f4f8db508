#pragma once

#include <QString>

// The start of a run's output as the command bar shows it: at most its first three lines, and
// "\n…" after them when a fourth line follows (a final line feed counts as one). A carriage return
// with its line feed is one line break that does not split.
QString commandBarOutputPreview(const QString &output);
