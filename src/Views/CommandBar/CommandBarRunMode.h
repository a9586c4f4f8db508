#pragma once

#include "Views/RunInputs/PastedRunInput.h"

#include <QUrl>

// How the command bar runs a prompt: without inputs, on one chosen file, or on what the clipboard
// held.
struct CommandBarRunMode {
    enum class Kind { direct, file, paste };

    Kind kind = Kind::direct;
    QUrl file;            // for file
    PastedRunInput paste; // for paste

    static CommandBarRunMode direct() { return {}; }
    static CommandBarRunMode onFile(const QUrl &file) { return {Kind::file, file, {}}; }
    static CommandBarRunMode pasted(const PastedRunInput &paste) { return {Kind::paste, {}, paste}; }
};
