#pragma once

#include <QString>

#include <memory>

// An error of the update machinery, in the shape the update dialogs show: a short description,
// then a reason and a suggestion (either may be empty). `domain` and `code` say who raised it;
// `underlying` is the error this one replaces, when it replaces one.
struct UpdateError {
    QString domain;
    int code = 0;
    QString description;
    QString failureReason;
    QString recoverySuggestion;
    std::shared_ptr<const UpdateError> underlying;
};
