#pragma once

class QDropEvent;

// How every drop target of the app answers a drag: as a copy, never a move. The app only reads
// what is dropped; a Move would tell the source (a text editor, a file manager) to delete it.
namespace DropAsCopy {

// Accepts the drag or drop as a copy; refuses it when the source offers no copy.
bool accept(QDropEvent *event);

} // namespace DropAsCopy
