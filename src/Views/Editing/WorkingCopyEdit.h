#pragma once

#include <utility>

// One edit of an editor's working copy: `change` runs on a copy, which keeps the value's id
// whatever the change did to it. True when the copy came out different and took the working
// copy's place; the editor then tells its views and schedules its save.
template <class Value, class Change> bool applyWorkingCopyEdit(Value &workingCopy, const Change &change)
{
    Value changed = workingCopy;
    change(changed);
    changed.id = workingCopy.id;
    if (changed == workingCopy)
        return false;
    workingCopy = std::move(changed);
    return true;
}
