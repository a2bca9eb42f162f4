// kestova-gadget-loader: the virtual loader as the device side of a USB printer gadget, for the
// real-kernel rig (scripts/usb-rig.sh). Not part of the package.
//
//   kestova-gadget-loader --model MODEL --usbmon FILE [--printer DEV] [--expect-firmware SIZE]
//                         [--hold-firmware-after BYTES] [--pause-firmware-at BYTES [--pause-ms MS]]
//                         [--trace FILE] [--verbose] [--chatty]
//   kestova-gadget-loader make-firmware FILE SIZE
//
// MODEL is a model's word for --virtual-loader, or its short name, in any case.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "sim/gadget/GadgetLoader.h"

namespace {

using kestova::sim::gadget::GadgetOptions;

// The models' words, as --virtual-loader takes them, "|" between them.
std::string ModelWords() {
  std::string words;
  for (const kestova::LoaderModel* model : kestova::OfferedModels()) {
    if (!words.empty()) words += '|';
    words += model->virtual_key;
  }
  return words;
}

// A decimal number that fills the whole text, or none: "12k" stops after 2 of 3 characters and is
// refused.
std::optional<std::uint64_t> Size(const std::string& text) {
  try {
    std::size_t used = 0;
    const unsigned long long value = std::stoull(text, &used);
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (...) {
    // std::stoull throws both for text without digits and for a number too large for its type;
    // either way the caller gets none and prints the usage.
    return std::nullopt;
  }
}

int Usage(const std::string& problem) {
  std::cerr << "kestova-gadget-loader: " << problem << "\n"
            << "usage: kestova-gadget-loader --model " << ModelWords()
            << " --usbmon FILE [--printer DEV]\n"
            << "         [--expect-firmware SIZE] [--hold-firmware-after BYTES]\n"
            << "         [--pause-firmware-at BYTES [--pause-ms MS]] [--trace FILE] [--verbose]\n"
            << "         [--chatty]\n"
            << "       kestova-gadget-loader make-firmware FILE SIZE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "make-firmware") {
    const std::optional<std::uint64_t> size = Size(argv[3]);
    if (!size) return Usage("not a size: " + std::string(argv[3]));
    return kestova::sim::gadget::WritePatternFile(argv[2], *size) ? 0 : 1;
  }
  GadgetOptions options;
  bool model_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    const bool has_value = i + 1 < argc;
    if (word == "--verbose") {
      options.verbose = true;
    } else if (word == "--chatty") {
      options.chatty = true;
    } else if (!has_value) {
      return Usage("missing value or unknown option: " + std::string(word));
    } else if (word == "--model") {
      const std::string_view model = argv[++i];
      options.model = kestova::ModelOfWord(model);
      if (options.model == nullptr) return Usage("unknown model: " + std::string(model));
      model_given = true;
    } else if (word == "--printer") {
      options.printer = argv[++i];
    } else if (word == "--usbmon") {
      options.usbmon = argv[++i];
    } else if (word == "--trace") {
      options.trace = argv[++i];
    } else if (word == "--expect-firmware" || word == "--hold-firmware-after" ||
               word == "--pause-firmware-at" || word == "--pause-ms") {
      const std::optional<std::uint64_t> size = Size(argv[++i]);
      if (!size) return Usage("not a number: " + std::string(argv[i]));
      if (word == "--expect-firmware") options.expect_firmware = size;
      if (word == "--hold-firmware-after") options.hold_firmware_after = size;
      if (word == "--pause-firmware-at") options.pause_firmware_at = size;
      if (word == "--pause-ms") options.pause_firmware_for = std::chrono::milliseconds(*size);
    } else {
      return Usage("unknown option: " + std::string(word));
    }
  }
  if (!model_given || options.usbmon.empty()) return Usage("--model and --usbmon are needed");
  kestova::sim::gadget::GadgetLoader gadget(std::move(options), std::cout);
  return gadget.Run();
}
