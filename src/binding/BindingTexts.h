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

}  // namespace kestova::binding_text
