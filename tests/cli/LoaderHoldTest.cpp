// Two programs at one virtual loader, shared through the settings store: while one holds the
// loader, the other reaches nothing of it, a job skips its run and a look reports the loader in
// service; once the first lets go, the second finds the loader as the first left it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/KestovaCli.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/VirtualPauses.h"
#include "platform/HostPath.h"
#include "platform/LoaderLock.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "fixtures/OtherUserLock.h"
#include "fixtures/PathKinds.h"
#endif

namespace kestova::testing {
namespace {

using HoldJson = nlohmann::ordered_json;

// A program's clock that runs `meanwhile` once, at the first pause of its command (the loader is
// held by then), on a thread of its own as another program would.
class PausesWithAnInterlude final : public Pauses {
 public:
  void Pause(Duration duration) override {
    if (meanwhile) {
      std::thread other(std::exchange(meanwhile, nullptr));
      other.join();
    }
    clock.Pause(duration);
  }
  void Elapse(Duration duration) override { clock.Elapse(duration); }
  Duration Now() const override { return clock.Now(); }

  VirtualPauses clock;
  std::function<void()> meanwhile;
};

// One start of the console program on the virtual 4200, as from a shell (with a terminal to
// answer on, `answers`, when `terminal`).
struct Program {
  int Run(std::vector<std::string> arguments, Pauses& pauses, bool terminal = false,
          const std::string& answers = "") {
    out.str("");
    err.str("");
    in.clear();
    in.str(answers);
    arguments.insert(arguments.begin(), {"--virtual-loader", "4200"});
    return KestovaCli(CliConsole{in, out, err, terminal, false, pauses}).Run(arguments, "");
  }
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
};

TEST(LoaderHoldTest, AProgramThatFindsTheLoaderHeldReachesNothingOfIt) {
  IsolatedRegistry registry;
  testing_support::TempDirectory folder;
  const std::string saved = (folder.path() / "saved.json").string();
  const std::string changed = (folder.path() / "changed.json").string();
  const std::string trace = (folder.path() / "status-trace.txt").string();
  Program service;
  VirtualPauses clock;
  ASSERT_EQ(service.Run({"offsets", "save", saved}, clock), 0) << service.err.str();
  HoldJson document = HoldJson::parse(std::ifstream(saved));
  const int printer = document["offsets"]["printer"].get<int>() + 3;
  document["offsets"]["printer"] = printer;
  std::ofstream(changed) << document.dump(2);

  Program look;
  Program job;
  Program operator_at_a_shell;
  int look_status = -1;
  int job_status = -1;
  int shell_status = -1;
  PausesWithAnInterlude service_clock;
  service_clock.meanwhile = [&] {
    VirtualPauses other_clock;
    look_status = look.Run({"--job", "--trace", trace, "status", "--prometheus"}, other_clock);
    job_status = job.Run({"--job", "offsets", "show"}, other_clock);
    shell_status = operator_at_a_shell.Run({"offsets", "show"}, other_clock);
  };
  ASSERT_EQ(service.Run({"--yes", "offsets", "restore", changed}, service_clock), 0)
      << service.err.str();
  ASSERT_EQ(service_clock.meanwhile, nullptr);  // the others ran while the restore held the loader

  const std::string holder = "held by kestova offsets restore (pid ";
  EXPECT_EQ(look_status, 0);
  EXPECT_EQ(look.out.str().find("kestova_loader_up"), std::string::npos) << look.out.str();
  // With the user the system names for the holder (where it names one), and how long it has
  // held the loader.
#ifndef _WIN32
  EXPECT_NE(look.out.str().find("\nkestova_loader_in_service{user=\""), std::string::npos)
      << look.out.str();
#else
  EXPECT_NE(look.out.str().find("\nkestova_loader_in_service"), std::string::npos)
      << look.out.str();
#endif
  EXPECT_NE(look.out.str().find("\nkestova_loader_held_overdue 0\n"), std::string::npos)
      << look.out.str();
  // It bound nothing of the loader: not even its trace was begun.
  EXPECT_FALSE(std::filesystem::exists(trace));

  EXPECT_EQ(job_status, 0);
  EXPECT_TRUE(job.out.str().empty()) << job.out.str();
  EXPECT_NE(job.err.str().find(holder), std::string::npos) << job.err.str();
  EXPECT_NE(job.err.str().find("This run of 'kestova offsets show' is skipped."), std::string::npos)
      << job.err.str();

  // Not a job: it waits a while for the loader, then says who holds it and fails.
  EXPECT_EQ(shell_status, 1);
  EXPECT_NE(operator_at_a_shell.err.str().find(holder), std::string::npos)
      << operator_at_a_shell.err.str();

  // The restore went through whole, and the next program finds its result.
  Program after;
  ASSERT_EQ(after.Run({"offsets", "show", "--json"}, clock), 0) << after.err.str();
  EXPECT_EQ(HoldJson::parse(after.out.str())["offsets"]["printer"], printer);
  ASSERT_EQ(after.Run({"--job", "status", "--prometheus"}, clock), 0) << after.err.str();
  EXPECT_NE(after.out.str().find("kestova_loader_up{"), std::string::npos) << after.out.str();
}

// What each kind of run says while another program holds the loader: a look says it is in
// service, a job skips its run (both status 0, the document with --json); any other run waits,
// names the holder and fails.
TEST(LoaderHoldTest, EachRunTellsAHeldLoaderAsItsKindDoes) {
  IsolatedRegistry registry;
  LoaderLock::Attempt other =
      LoaderLock::TryTake(LoaderLock::SettingsStorePlace(L"virtual-4200"), L"kestova-utilities");
  ASSERT_NE(other.lock, nullptr) << other.error;
  const std::string held = "held by kestova-utilities (pid ";
  enum class Named { kNowhere, kOut, kErr };
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out;  // begins with
    const char* err;  // holds
    Named holder;     // where the holder is named
    std::chrono::milliseconds waited;
  };
  const Case cases[] = {
      {{"--job", "status", "--prometheus"},
       0,
       "# HELP kestova_loader_in_service ",
       "",
       Named::kNowhere,
       {}},
      {{"status"},
       0,
       "In service: The loader is in use by another program: ",
       "",
       Named::kOut,
       std::chrono::milliseconds(3000)},
      {{"--job", "status", "--json"},
       0,
       "{\n  \"format\": \"kestova-status\",\n  \"version\": 1,\n  \"in_service\": true,\n  "
       "\"held_by\": ",
       "",
       Named::kOut,
       {}},
      {{"--job", "--yes", "clean"},
       0,
       "",
       "This run of 'kestova clean' is skipped.",
       Named::kErr,
       {}},
      {{"--job", "offsets", "save", "x.json", "--json"},
       0,
       "{\n  \"format\": \"kestova-offsets-save\",\n  \"version\": 1,\n  \"skipped\": true,",
       "This run of 'kestova offsets save' is skipped.",
       Named::kErr,
       {}},
      {{"--yes", "offsets", "factory"},
       1,
       "",
       ". Try again when it is done.",
       Named::kErr,
       std::chrono::milliseconds(3000)},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.arguments) line += word + ' ';
    SCOPED_TRACE(line);
    Program program;
    VirtualPauses clock;
    EXPECT_EQ(program.Run(c.arguments, clock), c.status) << program.err.str();
    EXPECT_EQ(program.out.str().rfind(c.out, 0), 0u) << program.out.str();
    EXPECT_NE(program.err.str().find(c.err), std::string::npos) << program.err.str();
    if (c.holder != Named::kNowhere) {
      const std::string& text = c.holder == Named::kOut ? program.out.str() : program.err.str();
      EXPECT_NE(text.find(held), std::string::npos) << text;
    }
    // A job does not wait; a look and a run from a shell wait a while for the holder to end.
    EXPECT_GE(clock.Now(), c.waited);
    EXPECT_LT(clock.Now(), c.waited + std::chrono::milliseconds(500));
  }
}

#ifndef _WIN32
// The lock's file in a folder of the test's own for the length of a test: KESTOVA_LOCK_DIR names
// it, and the virtual 4200's lock is the file "virtual-4200.lock" there.
class LockFolder {
 public:
  explicit LockFolder(mode_t mode) {
    const char* before = std::getenv("KESTOVA_LOCK_DIR");
    if (before != nullptr) before_ = before;
    ::chmod(folder_.path().c_str(), mode);
    ::setenv("KESTOVA_LOCK_DIR", folder_.path().c_str(), 1);
  }
  ~LockFolder() {
    if (before_) {
      ::setenv("KESTOVA_LOCK_DIR", before_->c_str(), 1);
    } else {
      ::unsetenv("KESTOVA_LOCK_DIR");
    }
  }
  LockFolder(const LockFolder&) = delete;
  LockFolder& operator=(const LockFolder&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  testing_support::TempDirectory folder_;
  std::optional<std::string> before_;
};

// A link planted where the lock's file goes (any user may plant one in /run/lock): a job does not
// run, and says why; an operator is asked whether to go on without the lock; the link's target is
// never touched.
TEST(LoaderHoldTest, ALockThatCannotBeMadeSafelyStopsAJobAndAsksAnOperator) {
  IsolatedRegistry registry;
  const LockFolder locks(0755);
  ASSERT_TRUE(MakePathOfKind(locks.path(), "virtual-4200.lock", MadeKind::kLinkToFile));
  const std::string link = (locks.path() / "virtual-4200.lock").string();
  const std::string unsafe = "the loader cannot be held safely against other programs ('" + link +
                             "' is a link, not a regular file)";
  testing_support::TempDirectory work;
  const std::string saved = (work.path() / "saved.json").string();
  const struct {
    std::vector<std::string> arguments;
    bool terminal;
    const char* answers;
    int status;
    std::string out;  // begins with
    std::string err;  // holds
  } cases[] = {
      {{"--job", "status", "--prometheus"},
       false,
       "",
       1,
       "# HELP kestova_job_skipped ",
       unsafe + ". This run of 'kestova status' is skipped."},
      {{"--job", "offsets", "save", saved},
       false,
       "",
       1,
       "",
       unsafe + ". This run of 'kestova offsets save' is skipped."},
      {{"offsets", "show"}, false, "", 2, "", "there is no terminal to answer"},
      {{"offsets", "show"}, true, "n\n", 2, "", "Go on without holding it?"},
      {{"offsets", "show"}, true, "y\n", 0, "Left Bin:", "Go on without holding it? "},
      {{"--yes", "offsets", "show"}, false, "", 0, "Left Bin:", "Go on without holding it? "},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& word : c.arguments) line += word + ' ';
    SCOPED_TRACE(line + c.answers);
    Program program;
    VirtualPauses clock;
    EXPECT_EQ(program.Run(c.arguments, clock, c.terminal, c.answers), c.status)
        << program.err.str();
    EXPECT_EQ(program.out.str().rfind(c.out, 0), 0u) << program.out.str();
    EXPECT_NE(program.err.str().find(c.err), std::string::npos) << program.err.str();
    EXPECT_TRUE(StillAsMade(locks.path(), "virtual-4200.lock", MadeKind::kLinkToFile));
  }
  Program look;
  VirtualPauses clock;
  look.Run({"--job", "status", "--prometheus"}, clock);
  EXPECT_NE(look.out.str().find("\nkestova_job_skipped{reason=\"lock\"} 1\n"), std::string::npos)
      << look.out.str();
  EXPECT_FALSE(std::filesystem::exists(saved));
}

// Another user's program has held the loader for two hours under the name of the printhead
// clean, which ends within half an hour: a look says so in its metrics, an operator in the text
// that names the holder and its user.
TEST(LoaderHoldTest, AnotherUsersHoldPastItsWorksLimitIsToldAsSuch) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
  IsolatedRegistry registry;
  const LockFolder locks(01777);
  const std::filesystem::path file = locks.path() / "virtual-4200.lock";
  const OtherUserLock other(PathFromFs(file), L"kestova clean");
  ASSERT_TRUE(other.Held());
  const timespec two_hours_ago[2] = {{::time(nullptr) - 7205, 0}, {::time(nullptr) - 7205, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), two_hours_ago, 0), 0);

  Program look;
  VirtualPauses clock;
  EXPECT_EQ(look.Run({"--job", "status", "--prometheus"}, clock), 0) << look.err.str();
  EXPECT_NE(look.out.str().find("\nkestova_loader_in_service{user=\"uid 4242\"} 1\n"),
            std::string::npos)
      << look.out.str();
  EXPECT_NE(look.out.str().find("\nkestova_loader_held_overdue 1\n"), std::string::npos);
  EXPECT_NE(look.out.str().find("\nkestova_loader_held_seconds 72"), std::string::npos);

  Program operator_at_a_shell;
  EXPECT_EQ(operator_at_a_shell.Run({"offsets", "show"}, clock), 1);
  EXPECT_NE(operator_at_a_shell.err.str().find(
                "), user uid 4242. It has held the loader for 2 h 0 min, longer than that work "
                "takes: it may have stopped, or not be what it says."),
            std::string::npos)
      << operator_at_a_shell.err.str();
}
#endif

}  // namespace
}  // namespace kestova::testing
