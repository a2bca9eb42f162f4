// How long the work a holder of the loader names may take: each scheduled job at least as long as
// its systemd unit and its Windows task let it run, so that a job is never told to be past its
// limit while its own unit still waits for it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "binding/LoaderBinding.h"

namespace kestova::testing {
namespace {

std::string Resource(const std::string& name) {
  std::ifstream in(std::string(KESTOVA_SOURCE_DIR) + "/resources/" + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::chrono::seconds UnitTimeout(const std::string& unit) {
  std::smatch match;
  const std::string text = Resource("systemd/" + unit);
  if (!std::regex_search(text, match, std::regex(R"(TimeoutStartSec=(\d+)(s|min))"))) return {};
  const long count = std::stol(match[1]);
  return std::chrono::seconds(match[2] == "min" ? count * 60 : count);
}

std::chrono::seconds TaskLimit(const std::string& task) {
  std::smatch match;
  const std::string text = Resource("windows-tasks/" + task);
  if (!std::regex_search(text, match, std::regex(R"(<ExecutionTimeLimit>PT(\d+)M<)"))) return {};
  return std::chrono::minutes(std::stol(match[1]));
}

TEST(HolderLimitTest, EachJobMayHoldTheLoaderAsLongAsItsUnitAndItsTaskLetItRun) {
  const struct {
    const wchar_t* holder;
    const char* unit;
    const char* task;
  } jobs[] = {
      {L"kestova status (pid 7)", "kestova-status.service", "Kestova status.xml.in"},
      {L"kestova offsets save (pid 7)", "kestova-offsets-backup.service",
       "Kestova offsets backup.xml.in"},
      {L"kestova clean (pid 7)", "kestova-clean.service", "Kestova clean.xml.in"},
  };
  std::chrono::seconds longest{0};
  for (const auto& job : jobs) {
    SCOPED_TRACE(job.unit);
    const auto unit = UnitTimeout(job.unit);
    const auto task = TaskLimit(job.task);
    ASSERT_GT(unit.count(), 0);
    ASSERT_GT(task.count(), 0);
    const std::optional<std::chrono::seconds> limit = HolderLimit(job.holder);
    ASSERT_TRUE(limit.has_value());
    EXPECT_EQ(*limit, std::max(unit, task));
    longest = std::max(longest, *limit);
  }
  // Any other command (a job may run any), and a text that names nothing of ours, the longest;
  // a technician's window none.
  EXPECT_EQ(HolderLimit(L"kestova firmware (pid 1)"), longest);
  EXPECT_EQ(HolderLimit(L"kestova statusx (pid 1)"), longest);
  EXPECT_EQ(HolderLimit(L"anything at all"), longest);
  EXPECT_EQ(HolderLimit(L""), longest);
  EXPECT_EQ(HolderLimit(L"Kestova Utilities (pid 9)"), std::nullopt);
  EXPECT_EQ(DurationText(std::chrono::seconds(45)), L"45 s");
  EXPECT_EQ(DurationText(std::chrono::seconds(12 * 60 + 5)), L"12 min");
  EXPECT_EQ(DurationText(std::chrono::seconds(2 * 3600 + 5 * 60 + 9)), L"2 h 5 min");
}

}  // namespace
}  // namespace kestova::testing
