#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestova {

// One program at a loader at a time, across processes and across both of its channels: a lock
// named after the loader, taken before the first robot-library or USB call and held to the end of
// the program's work. The kernel lets one program at a time have the loader's device, and the
// robot library knows nothing of other programs; without it a look of a monitoring job between
// two transfers of a service session would cut the session off.
//
// On POSIX the lock is a file locked with flock (released by the kernel when the holder ends,
// however it ends) that its holder makes, owns and writes its name into, readable by all, and
// removes when it lets go; on Windows a named mutex, with the holder's name in a named section
// beside it. The holder's user is the one the system names as the owner of that file or section,
// never what the holder wrote.
class LoaderLock {
 public:
  virtual ~LoaderLock() = default;

  // The lock of a real loader: one per machine (the robot library names no device before its
  // first call, and the tool serves one loader), shared by every user: kestova-loader.lock in
  // $KESTOVA_LOCK_DIR, else /run/lock, else the temporary folder (POSIX); a mutex in the global
  // namespace (Windows).
  static std::wstring MachinePlace();
  // The lock of a virtual loader, which lives in the settings store: named after its model
  // (`name`), beside the store of this user ($KESTOVA_LOCK_DIR where it is set; on Windows a mutex
  // of this session).
  static std::wstring SettingsStorePlace(std::wstring_view name);

  struct Attempt {
    // Held from now until it is destroyed.
    std::unique_ptr<LoaderLock> lock;
    // Not held, because another program holds it: that program as it named itself ("kestova
    // status (pid 4711)"); empty when it could not be read.
    bool held_by_other = false;
    std::wstring holder;
    // The user that program runs as, as the system tells it; empty when it cannot tell. Whether
    // that is another user than this program's; and how long the lock has been held, by the
    // time the system keeps for it (none when unknown).
    std::wstring holder_user;
    bool held_by_other_user = false;
    std::optional<std::chrono::seconds> held_for;
    // Neither: the lock cannot be made safely, and why: a folder that cannot be written or that
    // other users may change, a link, a folder, a FIFO or a device in the lock file's place, a
    // file that cannot be opened.
    std::wstring error;
  };
  // Takes the lock at `place` without waiting; `who` is the program and its work ("kestova
  // status"), to which the process id is added for others to read.
  static Attempt TryTake(const std::wstring& place, const std::wstring& who);

 protected:
  LoaderLock() = default;
};

// The holder text as others read it: "kestova status (pid 4711)".
std::wstring HolderText(const std::wstring& who, unsigned long pid);

// A holder text read from outside, made safe to show: its first line, control characters written
// out (ShownText), at most 200 characters.
std::wstring CleanHolderText(std::wstring_view text);

}  // namespace kestova
