#pragma once

#include <QString>

#include <optional>

// What the user left in the "Add Input" sheet when they pressed Run.
struct RunInputSheetAnswer {
    QString text;                    // as typed, untrimmed
    std::optional<QString> filePath; // the one chosen file
    bool openRunHistoryAfterRun = false;
};

// Asks for a run's input in a modal sheet and returns when it closed: the answer on Run, none on
// Cancel. The application's presenter runs a dialog; tests answer directly.
class RunInputSheetPresenter {
public:
    virtual ~RunInputSheetPresenter() = default;
    // `openRunHistoryAfterRun` is the checkbox's state when the sheet opens.
    virtual std::optional<RunInputSheetAnswer> present(bool openRunHistoryAfterRun) = 0;
};
