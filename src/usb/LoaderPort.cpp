#include "usb/LoaderPort.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace kestova {
namespace {

std::wstring PortName(const std::optional<std::uint32_t>& number, int ordinal) {
  wchar_t name[16] = {};
  if (number) {
    std::swprintf(name, std::size(name), L"USB%.3u", static_cast<unsigned>(*number));
  } else {
    std::swprintf(name, std::size(name), L"USBPRINT-%d", ordinal);
  }
  return name;
}

}  // namespace

const LoaderModel* ModelOfDevicePath(std::wstring_view path) {
  for (std::size_t i = 0; i < LoaderPathPrefixes.size(); ++i) {
    // A shorter path never matches.
    if (path.starts_with(LoaderPathPrefixes[i])) return kLoaderModels[i];
  }
  return nullptr;
}

LoaderPort::LoaderPort(UsbPrintBus& bus, std::wstring path, int ordinal)
    : bus_(&bus), path_(std::move(path)) {
  std::optional<std::uint32_t> number = bus_->PortNumber(path_);
  // The registry's "no number" value is all bits set.
  if (number && *number == 0xFFFFFFFFu) number.reset();
  name_ = bus_->DeviceNode(path_);
  if (name_.empty()) name_ = PortName(number, ordinal);
  NoteOpen(bus_->Open(path_, /*overlapped=*/true));
}

void LoaderPort::NoteOpen(const UsbOpenResult& opened) {
  handle_ = opened.handle;
  open_ = handle_ != kInvalidUsbHandle;
  access_refused_ = !open_ && opened.access_refused;
  held_by_other_ = opened.HeldByOther();
}

LoaderPort::~LoaderPort() { Close(); }

bool LoaderPort::Open() {
  // A handle that would not close stays owned by the entry; opening over it would lose it.
  if (!Close()) return false;
  NoteOpen(bus_->Open(path_, /*overlapped=*/false));
  return open_;
}

bool LoaderPort::Close() {
  if (!open_) return true;
  if (!bus_->Close(handle_)) return false;
  handle_ = kInvalidUsbHandle;
  open_ = false;
  return true;
}

LoaderPortList& LoaderPortList::Instance() {
  static LoaderPortList list;  // thread-safe first use
  return list;
}

LoaderPortList::~LoaderPortList() { Clear(); }

void LoaderPortList::Clear() {
  in_use_.clear();
  entries_.clear();  // each entry closes its handle if it is open
}

unsigned LoaderPortList::Populate(UsbPrintBus& bus, std::wstring_view only_path) {
  DeviceInterfaceList interfaces(bus);
  const std::size_t found = interfaces.Enumerate();
  for (std::size_t i = 0; i < found; ++i) {
    const std::wstring& path = interfaces.PathAt(i);
    // A second entry for a listed device could be handed to a loader as a port of its own while the
    // first is in use, and it would cost an open and a registry read at every enumeration.
    if (IsListed(path)) continue;
    if (!only_path.empty() && path != only_path) continue;
    if (ModelOfDevicePath(path) != nullptr) {
      auto port = std::make_unique<LoaderPort>(bus, path, static_cast<int>(entries_.size()));
      // A device refused to this user, or held by another program, is listed all the same: as the
      // loader's port, each transfer then says why it cannot be opened, where leaving it out would
      // only report no port.
      if (port->IsOpen() || port->PresentButClosed()) {
        port->Close();
        entries_.push_back(std::move(port));
        in_use_.push_back(0);
      }
    }
  }
  return Count();
}

bool LoaderPortList::IsListed(const std::wstring& path) const {
  return std::any_of(
      entries_.begin(), entries_.end(),
      [&](const std::unique_ptr<LoaderPort>& entry) { return entry->Path() == path; });
}

LoaderPort* LoaderPortList::Acquire(int index) {
  if (index == -1) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (in_use_[i] == 0) {
        in_use_[i] = 1;
        return entries_[i].get();
      }
    }
    return nullptr;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
  if (in_use_[index] != 0) return nullptr;
  in_use_[index] = 1;
  return entries_[index].get();
}

void LoaderPortList::Release(LoaderPort* port) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].get() == port) {
      port->Close();
      in_use_[i] = 0;
      return;
    }
  }
}

std::size_t DeviceInterfaceList::Enumerate() {
  paths_ = bus_->DeviceInterfacePaths();
  return paths_.size();
}

}  // namespace kestova
