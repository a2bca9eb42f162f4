#pragma once

// What the POSIX settings store tells the user of its own accord, kept together for review.

namespace kestova::store_text {

inline constexpr wchar_t kSettingsFile[] = L"The settings file '";
inline constexpr wchar_t kDamagedMovedTo[] = L"' was damaged and has been moved to '";
inline constexpr wchar_t kStartEmpty[] = L"'; the settings start empty.";
inline constexpr wchar_t kDamagedNotMoved[] =
    L"' is damaged and could not be moved aside; it is left as it is and not used.";
inline constexpr wchar_t kStayedLocked[] = L"' stayed locked by another program for ";
inline constexpr wchar_t kSecondsNotSaved[] = L" s; the change was not saved.";
inline constexpr wchar_t kSecondsReadAsEmpty[] = L" s; it was read as empty.";
inline constexpr wchar_t kNoStoreFolder[] =
    L"no folder for the settings is known: set HOME or KESTOVA_REGISTRY_DIR";
inline constexpr wchar_t kStoreFailed[] = L"the settings could not be written";

}  // namespace kestova::store_text
