#pragma once

#include <functional>
#include <string>

namespace kestova {

class Prompter;

// Whether a message box would reach a person: the platform the toolkit would use (QT_QPA_PLATFORM,
// else the X display) is at hand and is not one that draws into memory. `exists` tells whether a
// file exists (the local X server's socket). Null texts are unset variables.
bool WindowSystemAvailable(const char* qpa_platform, const char* display,
                           const char* wayland_display,
                           const std::function<bool(const std::string&)>& exists);
// The same for this process's environment and file system.
bool WindowSystemAvailable();

// Whether the window system the toolkit would open by itself is missing: no platform named, or
// the X or Wayland one, and no display of it at hand. The toolkit would end the program with an
// abort there; a platform named otherwise (one that draws into memory, say) needs no display.
bool NoDisplayFound(const char* qpa_platform, const char* display, const char* wayland_display,
                    const std::function<bool(const std::string&)>& exists);
bool NoDisplayFound();

// Shows a start-up failure in a warning box, making the application object for it when there is
// none yet.
void ShowStartUpFailure(int& argc, char** argv, const std::wstring& caption,
                        const std::wstring& text);

// Runs `ask` with a Qt prompter at start-up, making the application object for it when there is
// none yet (it goes again before this returns), and gives its answer.
bool AskAtStartUp(int& argc, char** argv, const std::function<bool(Prompter&)>& ask);

}  // namespace kestova
