#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "usb/LoaderModels.h"
#include "usb/UsbPrintBus.h"

namespace kestova {

class LoaderPort;
class LoaderPortList;
class Pauses;

// The loader's transport, the direct USB link to one loader: which listed device is the loader's
// port, and the moving of bytes over it. Every transaction opens the device afresh, exclusively,
// and closes it again.
//
// A failure leaves its text in the failure text the owner hands in (the loader's last error
// text); a success leaves that text as it was.
class LoaderTransport {
 public:
  // `ports` null: the program's LoaderPortList::Instance(). `bus` may be null for a loader that
  // is never to look for its device. The bus, the pauses, the list and the failure text outlive
  // the transport.
  LoaderTransport(UsbPrintBus* bus, Pauses* pauses, LoaderPortList* ports,
                  std::wstring& failure_text);
  LoaderTransport(const LoaderTransport&) = delete;
  LoaderTransport& operator=(const LoaderTransport&) = delete;

  // --- Finding the loader's USB device ---
  // Makes the first free listed entry that opens and names `model` the port; enumerates the bus
  // when the list is empty, and once more for devices not listed yet when no entry matches. An
  // earlier port stays when none matches.
  void FindLoaderPort(const LoaderModel& model);
  // Takes `port` as the loader's port when its path contains the model's device text (and is the
  // required path, when one is set); false, leaving the port as it was, otherwise.
  bool MatchLoaderPort(LoaderPort* port, const LoaderModel& model);
  // From now on only the device at `path` can become the port: the one device the direct link
  // found. Empty: any device of the model.
  void RequirePath(std::wstring path) { required_path_ = std::move(path); }
  // The port found, owned by its LoaderPortList; null before one was found.
  LoaderPort* Port() const { return port_; }

  // --- Moving bytes ---
  // True when the last transfer did not go through (no port, the device would not open, a read
  // or a write failed): the transport is down, whatever the loader itself would answer.
  bool LastTransferFailed() const { return last_transfer_failed_; }
  // True when the last Write moved every byte to the device, whatever came of its reply.
  bool LastWriteWentOut() const { return last_write_went_out_; }
  bool Read(std::uint8_t* buffer, int length);

  // Where a frame's reply names the command it answers: the byte at `offset` is `command`.
  struct ReplyEcho {
    std::size_t offset;
    std::uint8_t command;
  };
  // A write that moves fewer bytes than `length` fails like a write error (code 29): a part of a
  // frame or of a firmware image is nothing the loader can use. With a reply to read, what the
  // loader had sent before (a packet the host driver read ahead at the open, one left unread) is
  // taken and dropped first, by looks that do not wait (ReadWaiting). A loader that answers every
  // read request at once has one more such packet on its way when the frame goes out, which a look
  // that does not wait may miss: a reply equal to the last packet dropped is that one, and so is,
  // with `echo`, a reply that does not echo the frame's command and is the very packet the loader
  // sent last before the frame; up to two more reads then look for the reply.
  bool Write(const std::uint8_t* data, int length, std::uint8_t* reply, int reply_length,
             std::optional<ReplyEcho> echo = std::nullopt);

 private:
  // The exclusive overlapped open of the port's path, and the read loop.
  bool OpenPortDevice(UsbHandle* handle);
  bool ReadReply(UsbHandle handle, std::uint8_t* buffer, int length, std::uint32_t timeout_ms);
  // Takes and drops what waits on the device before a frame goes out (three looks at most); the
  // last packet dropped, or nothing.
  std::vector<std::uint8_t> DiscardWaiting(UsbHandle handle);
  // The reply: a packet that came before the frame (equal to `dropped`, or the loader's last
  // packet where it does not echo the frame) is followed by the next one (three reads at most; the
  // first packet stands when no other comes).
  bool ReadOwnReply(UsbHandle handle, std::uint8_t* reply, int length,
                    const std::vector<std::uint8_t>& dropped, const std::optional<ReplyEcho>& echo);
  void NoteRead(const std::uint8_t* packet, int length);
  // The write failure text for the port and a Windows error code, with how far the write got
  // when it moved some but not all of its bytes.
  std::wstring PortWriteFailureText(std::uint32_t code, std::uint32_t written,
                                    std::uint32_t requested) const;

  UsbPrintBus* bus_;
  Pauses* pauses_;
  LoaderPortList* ports_;
  std::wstring& failure_text_;
  LoaderPort* port_ = nullptr;
  std::wstring required_path_;
  bool last_transfer_failed_ = false;
  bool last_write_went_out_ = false;
  // The last packet a read of this link delivered, as the caller's buffer held it.
  std::vector<std::uint8_t> last_read_;
};

}  // namespace kestova
