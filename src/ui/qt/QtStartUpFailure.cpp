/*
 * Judges from environment variables whether a window system is at hand, and shows start-up boxes
 * before any application object need exist. Each check has a form that takes its inputs as
 * arguments and one that feeds it this process's environment and file system. The two box
 * functions make no check themselves, so callers must check first: QApplication aborts the process
 * when no platform opens.
 */
#include "ui/qt/QtStartUpFailure.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "ui/qt/AppIcon.h"
#include "ui/qt/QtPrompter.h"

namespace kestova {
namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// The local X server's socket for a display such as ":0", ":1.0" or "unix:2"; empty for a
// display over the network, which cannot be looked at cheaply.
std::string LocalXSocket(const std::string& display) {
  std::string number;
  if (display.starts_with(":")) {
    number = display.substr(1);
  } else if (display.starts_with("unix:")) {
    number = display.substr(5);
  } else {
    return {};
  }
  // ":1.0" gives "1.0", then "1", so the path ends in X1; without a dot, find returns npos and the
  // whole number stays.
  number = number.substr(0, number.find('.'));
  return "/tmp/.X11-unix/X" + number;
}

// The platform the toolkit tries first: the first of a list, without its options (after a
// colon); empty when none is named.
std::string FirstPlatform(const char* qpa_platform) {
  std::string platform = IsSet(qpa_platform) ? qpa_platform : "";
  // "xcb:a=b;wayland" becomes "xcb:a=b" here and "xcb" below.
  platform = platform.substr(0, platform.find(';'));
  return platform.substr(0, platform.find(':'));
}

bool ExistsHere(const std::string& path) {
  // With an error code, a failed lookup counts as absent instead of throwing.
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

bool WindowSystemAvailable(const char* qpa_platform, const char* display,
                           const char* wayland_display,
                           const std::function<bool(const std::string&)>& exists) {
  const std::string platform = FirstPlatform(qpa_platform);
  // Nobody can see, nor answer, a box drawn into memory.
  if (platform == "offscreen" || platform == "minimal") return false;
  if (platform.starts_with("wayland")) return IsSet(wayland_display);
  if (!platform.empty() && platform != "xcb") return true;
  // Only an unnamed platform may fall back to Wayland; a named xcb needs DISPLAY.
  if (!IsSet(display)) return platform.empty() && IsSet(wayland_display);
  const std::string socket = LocalXSocket(display);
  // A network display such as "host:0" has no socket path and counts as available, untested.
  return socket.empty() || exists(socket);
}

bool WindowSystemAvailable() {
  return WindowSystemAvailable(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                               std::getenv("WAYLAND_DISPLAY"), ExistsHere);
}

bool NoDisplayFound(const char* qpa_platform, const char* display, const char* wayland_display,
                    const std::function<bool(const std::string&)>& exists) {
  const std::string platform = FirstPlatform(qpa_platform);
  // For "offscreen" both checks return false: no box would be seen, yet no display is missing.
  if (!platform.empty() && platform != "xcb" && !platform.starts_with("wayland")) return false;
  return !WindowSystemAvailable(qpa_platform, display, wayland_display, exists);
}

bool NoDisplayFound() {
  return NoDisplayFound(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                        std::getenv("WAYLAND_DISPLAY"), ExistsHere);
}

void ShowStartUpFailure(int& argc, char** argv, const std::wstring& caption,
                        const std::wstring& text) {
  // Declared before the prompter so that it is destroyed after it; stays null when an application
  // already exists, which is then left alone.
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    application = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(AppIcon());
  }
  QtPrompter prompter;
  prompter.ShowMessage(caption, text, Prompter::Buttons::kOk, Prompter::Icon::kWarning);
}

bool AskAtStartUp(int& argc, char** argv, const std::function<bool(Prompter&)>& ask) {
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    application = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(AppIcon());
  }
  QtPrompter prompter;
  // The prompter dies on return, so `ask` must not keep a reference to it.
  return ask(prompter);
}

}  // namespace kestova
