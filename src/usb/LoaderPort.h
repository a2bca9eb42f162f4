#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "usb/LoaderModels.h"
#include "usb/UsbPrintBus.h"

namespace kestova {

// The model whose device path `path` is: the first 25 characters of the path equal one of
// LoaderPathPrefixes, compared case-sensitively, tried in the table's order. None when it is no
// loader device.
const LoaderModel* ModelOfDevicePath(std::wstring_view path);

// True, with the number, when the registry (HKEY_LOCAL_MACHINE, through RegistryKey) records a
// port number for the device path; `number` is not written otherwise.
bool ReadUsbPortNumber(const std::wstring& device_path, std::uint32_t* number);

// The registry key path that ReadUsbPortNumber opens for a device path.
std::wstring UsbPortNumberKeyPath(const std::wstring& device_path);

// One listed loader device. Owned by its LoaderPortList.
class LoaderPort {
 public:
  // Stores the path, takes the system's own name of the device where it has one (/dev/usb/lpN),
  // else builds the name from the bus's port number ("USB%.3u") or the ordinal ("USBPRINT-%d"),
  // and opens the device for overlapped use; open when that succeeded.
  LoaderPort(UsbPrintBus& bus, std::wstring path, int ordinal);
  ~LoaderPort();
  LoaderPort(const LoaderPort&) = delete;
  LoaderPort& operator=(const LoaderPort&) = delete;

  // Closes first if open; then opens synchronously, exclusive, existing device only. False, with
  // the entry left open on its old handle, when that first close fails.
  bool Open();
  // True at once when not open; false when closing failed (the entry then stays open).
  bool Close();

  bool IsOpen() const { return open_; }
  // Whether the last open failed because another program holds the device.
  bool HeldByOther() const { return held_by_other_; }
  // Present, though this program cannot open it now: still the loader's port, so that every
  // transfer says why rather than that no loader was found.
  bool PresentButClosed() const { return access_refused_ || held_by_other_; }
  const std::wstring& Path() const { return path_; }
  const std::wstring& Name() const { return name_; }

 private:
  UsbPrintBus* bus_;
  UsbHandle handle_ = kInvalidUsbHandle;
  std::wstring path_;
  std::wstring name_;
  bool open_ = false;
  bool access_refused_ = false;
  bool held_by_other_ = false;

  void NoteOpen(const UsbOpenResult& opened);
};

// The process-wide list of present loader devices. Entries are only appended; they go all at once,
// by Clear or with the list.
class LoaderPortList {
 public:
  // The one list of the program, created empty on the first call (thread-safe first use).
  static LoaderPortList& Instance();

  LoaderPortList() = default;  // tests build lists of their own
  ~LoaderPortList();
  LoaderPortList(const LoaderPortList&) = delete;
  LoaderPortList& operator=(const LoaderPortList&) = delete;

  unsigned Count() const { return static_cast<unsigned>(entries_.size()); }

  // Enumerates the bus's devices and appends an entry for each loader device that opens, or that
  // is present but refused to this user or held by another program, and is not listed yet; listed
  // entries keep their place and their in-use flag. With `only_path`, no other device is opened or
  // listed (the one device the direct link chose: another loader may be in another program's
  // hands). Returns the count.
  unsigned Populate(UsbPrintBus& bus, std::wstring_view only_path = {});

  // -1: the first free entry; 0..Count()-1: that entry if free. Null otherwise.
  LoaderPort* Acquire(int index);
  // Closes the entry if open and marks it free; a pointer not in the list is ignored.
  void Release(LoaderPort* port);

  // Closes every entry that is open and empties the list. The entries close through the bus that
  // listed them, so the owner of that bus calls this before destroying it: the process-wide list
  // outlives anything the program owns. Every pointer handed out dangles afterwards.
  void Clear();

  // For tests: whether the entry at `index` is handed out.
  bool IsInUse(unsigned index) const { return index < in_use_.size() && in_use_[index] != 0; }
  LoaderPort* At(unsigned index) {
    return index < entries_.size() ? entries_[index].get() : nullptr;
  }

 private:
  bool IsListed(const std::wstring& path) const;

  std::vector<std::unique_ptr<LoaderPort>> entries_;
  std::vector<std::uint32_t> in_use_;
};

// Collects the device paths of the present interfaces of the USB printing class, in order.
class DeviceInterfaceList {
 public:
  explicit DeviceInterfaceList(UsbPrintBus& bus) : bus_(&bus) {}
  std::size_t Enumerate();
  const std::wstring& PathAt(std::size_t index) const { return paths_.at(index); }

 private:
  UsbPrintBus* bus_;
  std::vector<std::wstring> paths_;
};

}  // namespace kestova
