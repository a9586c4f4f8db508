#pragma once

class QDialog;
class QWidget;

// Gives the keyboard back when a dialog or sheet closes: the window it came from is activated
// again and the control that had the focus when it opened gets it back (the window's first control
// when that one has gone; when the dialog's answer turned it off, once it is on again). Without a window
// manager nobody else does, and the focus would stay on the root window. Lists the dialog opened close with
// it, and a dialog it opens in turn (Qt's own questions) gives the keyboard back to it the same way. Call
// once per dialog, before it is first shown; each showing counts anew.
namespace FocusReturn {

// `whenGone`, when given, takes the keyboard if the control it came from has gone by then (the list
// beside an editor whose item the answer deleted) rather than wherever the window put it meanwhile.
void whenClosed(QWidget *dialog, QWidget *whenGone = nullptr);

// Opens the dialog that tells an outcome (an import that ended) now when the user is in the window
// it belongs to, else once they come back to that window: an outcome never takes the keyboard from
// the window the user types into. A dialog whose window is not on screen opens at once.
void openWhenBack(QDialog *dialog);

} // namespace FocusReturn
