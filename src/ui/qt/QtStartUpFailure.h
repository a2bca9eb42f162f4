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

// Shows a start-up failure in a warning box, making the application object for it when there is
// none yet.
void ShowStartUpFailure(int& argc, char** argv, const std::wstring& caption,
                        const std::wstring& text);

// Runs `ask` with a Qt prompter at start-up, making the application object for it when there is
// none yet (it goes again before this returns), and gives its answer.
bool AskAtStartUp(int& argc, char** argv, const std::function<bool(Prompter&)>& ask);

}  // namespace kestova
