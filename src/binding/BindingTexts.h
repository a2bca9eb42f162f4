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
// The lock could not be made: the program goes on, unguarded, and says so once.
inline constexpr wchar_t kLockUnavailable[] = L"the loader cannot be held against other programs (";
inline constexpr wchar_t kLockUnavailableEnd[] = L"); going on without";

// The virtual loader's state (its offsets, drive places, firmware) could not be kept for the next
// run; the store's own text follows.
inline constexpr wchar_t kVirtualLoaderNotKept[] =
    L"the virtual loader's state was not kept for the next run: ";

}  // namespace kestova::binding_text
