#pragma once

#include "Backends/RunRequest.h"
#include "Services/Execution/OutputFilePlan.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What the output file step did: the path written, or why nothing could be written.
struct OutputWriteResult {
    std::optional<QString> writtenPath{};
    // "<path>: <reason>" when the write failed; none when it worked or was not attempted.
    std::optional<QString> failure{};

    bool operator==(const OutputWriteResult &) const = default;
};

// A run's output file: where it goes, what happens when something is there already, and the write.
// Holds no state; every function is safe on any thread.
class OutputFileWriter {
public:
    // Input metadata key: the input file of the first run of a chain, carried by chained runs; a
    // relative output path of a chained run is anchored beside it.
    static QString chainedRunInputMetadataKey() { return QStringLiteral("chainRootInputFilePath"); }

    // What to do with the run's output file. Only asks the file system.
    static OutputFilePlan planOutputFile(const RunRequest &request,
                                         const std::optional<QString> &defaultOutputDirectory);
    // Where a relative output path is anchored.
    static QString outputBaseFolder(const RunRequest &request,
                                    const std::optional<QString> &defaultOutputDirectory);
    // The folder the user chose that holds `base` (the run's output folder): the folder of the
    // trigger whose event started the run when `base` lies in it, else `base`. Below it no link is
    // followed (FileWriting), so that a folder swapped for a link inside a watched folder never
    // carries a run's files out of it.
    static QString outputAnchor(const RunRequest &request, const QString &base);
    // The first free "<base> N[.ext]" beside the target (N = 2…10000), else "<base> <time>[.ext]".
    static QString uniqueOutputURL(const QString &target,
                                   const QDateTime &now = QDateTime::currentDateTime());
    // Carries the plan out, through FileWriting only: never through a symbolic link at the file's
    // place or below the plan's anchor. Never fails; a failure is logged under "execution" and
    // reported in the result.
    static OutputWriteResult writeOutput(const QString &text, const OutputFilePlan &plan);
    // Adds to the file at `path`, or makes it; `anchor` as in OutputFilePlan (empty: the file's folder).
    static OutputWriteResult appendOutput(const QString &text, const QString &path,
                                          const QString &anchor = QString());
};
