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
bool DispatchAllButInput();

// The wait cursor's nesting depth on this thread: the windows keep the hourglass while it is
// above zero, whatever the mouse passes over.
int WaitCursorDepth();
void EnterWaitCursor();
void LeaveWaitCursor();

}  // namespace kestova
