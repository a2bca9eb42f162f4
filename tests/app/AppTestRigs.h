#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "RecordingRobotLibrary.h"
#include "app/DialogTemplate.h"
#include "app/LoaderDetection.h"
#include "fixtures/FakeRobotLibrary.h"
#include "fixtures/ScriptedUsbPrintBus.h"
#include "loader/KestovaLoader.h"
#include "platform/Pauses.h"
#include "sim/VirtualLoader.h"
#include "usb/LoaderPort.h"

// Readable failure output for the texts the tests compare.
namespace QTest {
template <>
inline char* toString(const std::wstring& text) {
  return qstrdup(QString::fromStdWString(text).toUtf8().constData());
}
}  // namespace QTest

namespace kestova::testing {

// A scripted robot library and a USB bus without devices, on the virtual clock.
struct FakeRig {
  VirtualPauses pauses;
  FakeRobotLibrary library;
  ScriptedUsbPrintBus bus{pauses};
  LoaderPortList ports;

  LoaderSeams Seams() { return {&library, &pauses, &bus, &ports}; }

  // A drive whose handle carries the letter in its low 16 bits.
  static FakeRobotLibrary::Drive Drive(wchar_t letter, std::wstring name,
                                       std::uint32_t robotic_position = 0) {
    FakeRobotLibrary::Drive drive;
    drive.handle = 0x00010000u | static_cast<std::uint32_t>(letter);
    drive.name = std::move(name);
    drive.robotic_position = robotic_position;
    return drive;
  }

  // The detected and refreshed loader.
  std::unique_ptr<KestovaLoader> Connect() {
    std::wstring error;
    std::unique_ptr<KestovaLoader> loader = DetectLoader(Seams(), &error);
    if (loader != nullptr) loader->RefreshRobotInfo();
    return loader;
  }
};

// The virtual loader of one model, its tray and assignment calls recorded, on the virtual clock.
struct VirtualRig {
  explicit VirtualRig(sim::LoaderModel model) : loader(model, pauses), library(loader.Library()) {}

  VirtualPauses pauses;
  sim::VirtualLoader loader;
  RecordingRobotLibrary library;
  LoaderPortList ports;

  LoaderSeams Seams() { return {&library, &pauses, &loader.Bus(), &ports}; }

  std::unique_ptr<KestovaLoader> Connect() {
    std::wstring error;
    std::unique_ptr<KestovaLoader> connected = DetectLoader(Seams(), &error);
    if (connected != nullptr) connected->RefreshRobotInfo();
    return connected;
  }

  std::size_t FrameCount() const { return loader.ReceivedFrames().size(); }
  // The opcodes of the frames received since `first`, clear-error frames left out (the models
  // send them on their own when the loader reports an error).
  std::vector<int> OpcodesSince(std::size_t first) const {
    std::vector<int> opcodes;
    const auto frames = loader.ReceivedFrames();
    for (std::size_t i = first; i < frames.size(); ++i) {
      if (frames[i].size() > 2 && frames[i][2] != 9) opcodes.push_back(frames[i][2]);
    }
    return opcodes;
  }
  std::vector<std::vector<std::uint8_t>> FramesSince(std::size_t first) const {
    const auto frames = loader.ReceivedFrames();
    return {frames.begin() + static_cast<std::ptrdiff_t>(std::min(first, frames.size())),
            frames.end()};
  }
};

// Points the POSIX registry store at a fresh folder; the folder goes with the object.
class TemporaryRegistry {
 public:
  TemporaryRegistry() { qputenv("KESTOVA_REGISTRY_DIR", directory_.path().toUtf8()); }
  QString Path() const { return directory_.path(); }

 private:
  QTemporaryDir directory_;
};

inline QAbstractButton* Button(const QWidget& dialog, int id) {
  return FindControl<QAbstractButton>(dialog, id);
}
inline QLabel* Label(const QWidget& dialog, int id) { return FindControl<QLabel>(dialog, id); }

// Whether `needle` occurs in `haystack` in order (not necessarily adjacent).
inline bool InOrder(const std::vector<int>& haystack, const std::vector<int>& needle) {
  std::size_t next = 0;
  for (int value : haystack) {
    if (next < needle.size() && value == needle[next]) ++next;
  }
  return next == needle.size();
}

}  // namespace kestova::testing
