#pragma once

#include <QDateTime>
#include <QString>

// The facts of one run from which the automatic variables are made. Empty texts give empty values.
struct PromptVariableContext {
    QDateTime now;       // the moment the run is prepared
    QString projectName; // empty when the prompt's project cannot be found
    QString promptName;
    QString outputFilePath;    // trimmed; empty when the prompt has no output file
    QString outputFileName;    // last path component of outputFilePath
    QString inputFilePath;     // the first file input's path
    QString inputFileName;     // last path component of inputFilePath
    qint64 inputFileCount = 0; // number of file inputs
};
