#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binding/LoaderBinding.h"
#include "loader/KestovaLoader.h"
#include "platform/Pauses.h"
#include "ui/ProgramView.h"

namespace kestova {

class CommandProgress;
class Pauses;
class Prompter;
class WindowLogic;

// How start-up went: either the process ends now with `exit_code` (after `output` on standard
// output, or `error` on standard error and, where a window system is at hand, in a message box),
// or `binding` is ready for the main window.
struct StartUpResult {
  static constexpr int kExitBadOption = 2;
  static constexpr int kExitNoBinding = 1;

  std::unique_ptr<LoaderBinding> binding;
  int exit_code = 0;
  std::string output;
  // One line without the program's name in front, as a window shows it; empty when nothing
  // failed.
  std::string error;
  // The robot library could not be loaded: the program may go on over the direct link
  // (OfferDirectLink, then StartUp again with `direct_link_only`).
  bool offer_direct_link = false;
  // Another program holds the loader, and the operator did not try again (or could not be
  // asked): `error` names the holder.
  bool loader_held = false;

  // The line for a terminal (the program started from one): with the option that goes on.
  std::string TerminalError() const {
    return WithTerminalWayOn(error,
                             offer_direct_link ? BindFailure::kRobotLibrary : BindFailure::kOther);
  }
};

// The application object, shared by every binding's main: reads the options, binds the platform
// or the virtual loader, and runs the main window.
class KestovaUtilitiesApp {
 public:
  // The windowed program from start to end in `view`, the same sequence on every platform:
  // start-up (a loader another program holds is offered Retry where a box can be seen); a failure
  // told to whoever started the program, or in a box; a robot library that does not load offered
  // the direct link in a box, then start-up again; the main window with its progress strip, its
  // way out and the loader's worker; the worker ended. Gives the process's exit status.
  static int Run(ProgramView& view);

  // `arguments` follow the program name, UTF-8. `program` is the name for the usage text;
  // `executable` the path of the running program, whose folder is searched for the robot
  // library first (empty: only the system's library path). `pauses` is the binding's real time.
  // `direct_link_only` binds as --direct-link does, whatever the arguments say about the library.
  // While another program holds the loader (after a wait of kHoldWait), `retry_when_held` is
  // asked with the text that names it whether to try again (a window's Retry); none: no retry.
  // When the loader's lock cannot be made safely, `go_on_unheld` is asked with the text that says
  // why whether to go on without it; none: the start-up fails.
  static StartUpResult StartUp(
      const std::vector<std::string>& arguments, const std::string& program,
      const std::string& executable, Pauses& pauses, bool direct_link_only = false,
      const std::function<bool(const std::string& error)>& retry_when_held = nullptr,
      const std::function<bool(const std::string& error)>& go_on_unheld = nullptr);
  // How long the windowed program waits for another program to let go of the loader.
  static constexpr Pauses::Duration kHoldWait{3000};

  // Another program holds the loader: a box that names it, with Retry and Cancel. True for Retry.
  static bool AskRetryWhenHeld(Prompter& prompter, const std::string& error);
  // The loader's lock cannot be made safely: a box that says why and asks whether to go on
  // without it (Yes) or to end (No). True for Yes.
  static bool AskGoOnUnheld(Prompter& prompter, const std::string& error);

  // After a start-up whose robot library did not load: the failure in a box that asks whether to
  // go on with the direct link only (Yes) or to end (No). True for Yes.
  static bool OfferDirectLink(Prompter& prompter, const std::string& error);

  // `seams` with the windows' progress told of a loader that does not answer a read, so that the
  // strip says so while the wait goes on.
  static LoaderSeams TellingProgress(LoaderSeams seams, CommandProgress& progress);

  // The main window: start-up detection, then the window run by `run_top_level` until it
  // closes. The window's result is not used: the program ends when the window does, and when it
  // must end (ProgramEnding out of start-up or the windows) the library is ended as Exit ends it.
  // `virtual_loader`: the seams are the virtual loader's, and the window's title says so.
  static void RunMainWindow(const LoaderSeams& seams, Prompter& prompter,
                            const std::function<void(WindowLogic&)>& run_top_level,
                            bool virtual_loader = false);
};

}  // namespace kestova
