#pragma once

// The texts of the loader's binding, letter for letter, kept together for review.

namespace kestova::binding_text {

// Said after the loader's failure to load the robot library when the default file was not found:
// where it was looked for, and what to do.
inline constexpr wchar_t kLibraryLookedFor[] = L" Looked for ";
inline constexpr wchar_t kLibraryLookedIn[] = L" in the program's folder ";
inline constexpr wchar_t kLibraryLookedThen[] = L", then in ";
inline constexpr wchar_t kLibraryPutItIn[] = L". Put the robot library from the loader's maker in ";
inline constexpr wchar_t kLibraryPutItInEnd[] = L".";

// Said after any failure to load the robot library to a program started from a terminal: the way
// on without it. A window asks instead (Yes goes on over the direct link).
inline constexpr wchar_t kDirectLinkHint[] =
    L" Without it, add --direct-link to service the loader over its own USB link (no drive "
    L"configuration, no printhead actions).";

// Another program holds the loader (LoaderLock): "The loader is in use by another program: held by
// kestova status (pid 4711)." Each program adds its own next step.
inline constexpr wchar_t kLoaderHeldBy[] = L"The loader is in use by another program: held by ";
inline constexpr wchar_t kLoaderHeldUnknown[] =
    L"The loader is in use by another program (another copy of Kestova Utilities or a monitoring "
    L"job)";
// The holder's user, as the system names it, after the holder's own text: "held by kestova status
// (pid 4711), user _kestova."
inline constexpr wchar_t kHolderUser[] = L", user ";
// Held by another user past the longest the work it names takes: "It has held the loader for
// 2 h 5 min, longer than that work takes: it may have stopped, or not be what it says."
inline constexpr wchar_t kHeldFor[] = L" It has held the loader for ";
inline constexpr wchar_t kHeldOverdue[] =
    L", longer than that work takes: it may have stopped, or not be what it says.";
// The lock cannot be made safely (a link, a folder or a FIFO in its place, a folder that others
// may change): a job refuses to run, a program with an operator asks first.
inline constexpr wchar_t kLockUnsafe[] =
    L"the loader cannot be held safely against other programs (";
inline constexpr wchar_t kLockUnsafeEnd[] = L")";
inline constexpr wchar_t kGoOnUnheld[] =
    L"Go on without holding it? Another program could then reach the loader in the middle of "
    L"this one's work.";

// The trace's place could not be kept in the settings for the support report; the store's own text
// follows.
inline constexpr wchar_t kTracePlaceNotKept[] =
    L"the trace is written, but its place was not kept for 'kestova report': ";

// The virtual loader's state (its offsets, drive places, firmware) could not be kept for the next
// run; the store's own text follows.
inline constexpr wchar_t kVirtualLoaderNotKept[] =
    L"the virtual loader's state was not kept for the next run: ";

}  // namespace kestova::binding_text
