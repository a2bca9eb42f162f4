#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Pauses.h"
#include "platform/RegistryKey.h"

namespace kestova {

// Points the POSIX registry store at `directory` for this process (tests use a temporary one).
// An empty path restores the usual choice: $KESTOVA_REGISTRY_DIR, else
// $XDG_CONFIG_HOME/kestova-utilities/registry, else ~/.config/kestova-utilities/registry.
void SetRegistryStoreDirectory(const std::filesystem::path& directory);

// The directory the store uses now; empty when none can be found (no key opens then).
std::filesystem::path RegistryStoreDirectory();

// How long the store waits for its lock, held by another program (or another key of this one),
// before the read or write that needs it gives up: kRegistryStoreLockWait on `pauses`, trying
// again every kRegistryStoreLockRetry. Null restores real time; tests pass their virtual clock.
inline constexpr Pauses::Duration kRegistryStoreLockWait{3000};
inline constexpr Pauses::Duration kRegistryStoreLockRetry{20};
void SetRegistryStorePauses(Pauses* pauses);

namespace posix {

// The store behind RegistryKey on POSIX: one JSON file per root key, values kept with their type
// and exact bytes. Key paths and value names compare case-insensitively and keep the spelling
// first written. Nothing here throws.
struct StoredValue {
  std::wstring name;
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
};

struct StoredKey {
  std::wstring path;
  std::map<std::wstring, StoredValue> values;  // by folded name
};

struct StoreContents {
  std::map<std::wstring, StoredKey> keys;  // by folded path; the root itself is ""
};

// The store file's text as the store reads it: nullopt when it is no store (then the file is moved
// aside, never written over). And the text the store writes for `contents`, which reads back as
// the same contents.
std::optional<StoreContents> ParseStoreText(const std::string& text);
std::string StoreText(const StoreContents& contents);

bool operator==(const StoredValue& a, const StoredValue& b);
bool operator==(const StoredKey& a, const StoredKey& b);
bool operator==(const StoreContents& a, const StoreContents& b);

// The comparison form of a key path or value name.
std::wstring FoldCase(std::wstring_view text);

// A key path with empty segments (doubled, leading or trailing backslashes) dropped.
std::wstring NormalizeKeyPath(std::wstring_view path);

// The file that holds a root's keys, in `directory`.
std::filesystem::path StoreFile(const std::filesystem::path& directory, RegistryRoot root);

// The root's keys as stored now. A missing file is an empty store; a damaged one is moved aside
// (under the store's lock), told once through TellRegistryNotice with where it went, and read as
// empty. Nullopt when no store directory is known, the file is no regular file (a FIFO, a link)
// or cannot be read, or a damaged file cannot be moved aside (LastStoreFailure says which).
std::optional<StoreContents> LoadStore(RegistryRoot root);

// Runs `change` on the root's keys under the store's lock, re-read from disk, and writes the
// result atomically when `change` returns true (through a SafeOutputFile: the store's folder is
// made for its user alone, 0700). False when the store could not be read, locked (within
// kRegistryStoreLockWait, which is told through TellRegistryNotice) or written, and
// LastStoreFailure says why; `change` returning false is success without a write.
bool UpdateStore(RegistryRoot root, const std::function<bool(StoreContents&)>& change);

// Why the store's last read or write on this thread failed: its file's path and the system's
// reason ("cannot write '/root/.config/kestova-utilities/registry/HKEY_CURRENT_USER.json': No
// space left on device").
std::wstring LastStoreFailure();

// Removes the temporary files that writers of the store left in `directory` (a kill between the
// write and the rename) once they are an hour older than `now`: only regular files of the
// running user's, named as the store's temporaries are. The store does so at its first read or
// write in a process.
void RemoveStaleTemporaries(const std::filesystem::path& directory,
                            std::filesystem::file_time_type now);

// Adds the key and any missing ancestors, building the spelling from the ancestors already
// stored. Returns the folded path.
std::wstring EnsureKey(StoreContents& contents, std::wstring_view normalized_path);

}  // namespace posix
}  // namespace kestova
