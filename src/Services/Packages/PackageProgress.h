#pragma once

#include <QtGlobal>

#include <functional>

// How far a package export or import has come: `done` of `total` in its current step (a total of 0
// when the step cannot be counted). Told from the thread the work runs on, never more often than
// the work's own pieces.
struct PackageProgress {
    enum class Step {
        reading,   // an export reads the library
        packing,   // an export writes its archive (done and total in thousandths)
        unpacking, // an import unpacks and checks the package (entries)
        copying,   // an import copies its attachments (files)
        storing,   // an import adds its projects to the library
    };
    Step step = Step::reading;
    qint64 done = 0;
    qint64 total = 0;
};

using PackageProgressReport = std::function<void(const PackageProgress &)>;
