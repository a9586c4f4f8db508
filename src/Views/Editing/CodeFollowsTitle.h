#pragma once

#include "Views/Editing/UntilNextTurn.h"

#include <QString>

#include <optional>

class QObject;

// A prompt's or snippet's code follows its title (as the title's slug) until the user edits the
// code by hand: an edit that leaves it unlike both the title's slug and the stored code locks it.
// The code change that a title edit causes belongs to the title until the event loop turns, so it
// never counts as a hand edit.
class CodeFollowsTitle {
public:
    // After a title edit while the code is unlocked: the slug the code takes, when it differs from
    // `code`. Until the next turn of `context`'s event loop, code changes count as the title's.
    std::optional<QString> followTitle(QObject *context, const QString &title, const QString &code);

    // After a code edit while the code is unlocked: whether the edit locks it.
    bool locksCode(const QString &normalizedCode, const QString &title,
                   const QString &storedNormalizedCode) const;

    bool isUpdatingFromTitle() const { return m_updatingFromTitle.isRaised(); }

private:
    UntilNextTurn m_updatingFromTitle;
};
