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
#include "platform/LoaderLock.h"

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

// One start of the console program on the virtual 4200, as from a shell.
struct Program {
  int Run(std::vector<std::string> arguments, Pauses& pauses) {
    out.str("");
    err.str("");
    arguments.insert(arguments.begin(), {"--virtual-loader", "4200"});
    return KestovaCli(CliConsole{in, out, err, false, false, pauses}).Run(arguments, "");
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
  EXPECT_NE(look.out.str().find("\nkestova_loader_in_service 1\n"), std::string::npos)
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

}  // namespace
}  // namespace kestova::testing
