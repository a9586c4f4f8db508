#pragma once

#include <QString>
#include <QUuid>

#include <functional>

// A pending "are you sure?" before something is deleted. A view model stores one in its
// pendingDeletion while the question is open; the presenter shows it and clears it after either
// answer. Each request gets a new id. The action should hold its owner weakly, so an answer that
// comes after the owner is gone does nothing.
struct DestructiveConfirmation {
    QUuid id;
    QString title;       // "Delete Research?"
    QString message;     // the explanation under the title
    QString actionLabel; // the destructive button, "Delete Project"
    std::function<void()> action;
};
