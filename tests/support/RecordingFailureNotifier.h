#pragma once

#include "Models/Run.h"
#include "Services/Execution/RunFailureNotifier.h"

#include <QList>

// Keeps every run it is told about.
class RecordingFailureNotifier final : public RunFailureNotifier {
public:
    void notify(const Run &run) override { runs.append(run); }
    QList<Run> runs;
};
