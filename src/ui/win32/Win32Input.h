#pragma once

namespace kestova {

// True for the messages that carry the operator's input: keys, characters, and mouse buttons,
// wheels and moves over a client area or a frame.
bool IsUserInputMessage(unsigned message);

// Removes every input message that waits in this thread's queue, without handling any: input
// that arrived while a command ran is dropped, never replayed when it ends.
void DropPendingInput();

// Hands the windows what waits in this thread's queue, except input, which is dropped. False when
// the program is asked to quit: the request goes back into the queue for the loop that owns it.
// A close request among the dropped input (a click on a close box, Alt+F4, Escape) is noted.
bool DispatchAllButInput();

// A close request the windows of this thread refused while a command runs, noted for the pump
// that waits for the loader's worker: it hands it to the way out. Take clears it.
void NoteCloseRequest();
bool TakeCloseRequest();

// The wait cursor's nesting depth on this thread: the windows keep the hourglass while it is
// above zero, whatever the mouse passes over.
int WaitCursorDepth();
void EnterWaitCursor();
void LeaveWaitCursor();

}  // namespace kestova
