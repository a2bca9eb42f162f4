#pragma once

// The texts the windows' shared parts show themselves, letter for letter, kept together for
// review. (Why a session end is held up lives beside CommandScope, which decides it.)

namespace kestova::ui_text {

// The strip, or at start-up a small window, on one line that fits the main window's strip: the
// robot library's silence and the way on, "Robot library silent 75 s: close to end" (the close box
// asks whether to end).
inline constexpr wchar_t kLibrarySilent[] = L"Robot library silent ";
inline constexpr wchar_t kCloseToEnd[] = L" s: close to end";
inline constexpr wchar_t kSeconds[] = L" s";

// The strip while a wait for the loader goes on after a read it did not answer: "The loader has
// not answered for 10 s".
inline constexpr wchar_t kLoaderNotAnsweredFor[] = L"The loader has not answered for ";

// Asked on a close request once a robot-library call has not answered for a minute (Yes, No),
// with the seconds it has waited so far: "The robot library has not answered for 75 s. End ...".
inline constexpr wchar_t kEndWhileUnansweredFor[] = L"The robot library has not answered for ";
inline constexpr wchar_t kEndWhileUnansweredQuestion[] =
    L" s. End Kestova Utilities now? The loader may need to be switched off and on.";

// A close request while a command runs, in the strip until the window closes after it:
// "Kestova Utilities closes when Aligning printhead is done".
inline constexpr wchar_t kClosesWhen[] = L" closes when ";
inline constexpr wchar_t kIsDone[] = L" is done";
// Where no command names itself.
inline constexpr wchar_t kTheCommand[] = L"the command";

// The windowed program started where no display can show it (one line on standard error).
inline constexpr char kNoDisplay[] =
    "no display was found to show the window on (DISPLAY and WAYLAND_DISPLAY name none that "
    "answers here); the console program kestova serves the loader from a terminal";

}  // namespace kestova::ui_text
