#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/KestovaCli.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/VirtualPauses.h"

namespace kestova::testing {
namespace {

using Json = nlohmann::ordered_json;

// Each Run is one start of the console program on the virtual loader, as from a shell.
struct Runs {
  int Run(std::vector<std::string> arguments) {
    out.str("");
    err.str("");
    arguments.insert(arguments.begin(), {"--virtual-loader", "4200", "--yes"});
    return KestovaCli(CliConsole{in, out, err, false, false, pauses}).Run(arguments, "");
  }
  Json Offsets() {
    EXPECT_EQ(Run({"offsets", "show", "--json"}), 0) << err.str();
    return Json::parse(out.str()).at("offsets");
  }

  IsolatedRegistry registry;
  VirtualPauses pauses;
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
};

// The offsets file's printer offset changed to `printer`, written beside `saved`.
std::string WithPrinterOffset(const std::string& saved, int printer, const std::string& path) {
  std::ifstream in(saved);
  Json document = Json::parse(in);
  document["offsets"]["printer"] = printer;
  std::ofstream(path) << document.dump(2);
  return path;
}

TEST(VirtualLoaderMemoryTest, ARunFindsTheLoaderAsTheLastRunLeftIt) {
  Runs runs;
  testing_support::TempDirectory folder;
  const std::string saved = (folder.path() / "a.json").string();
  ASSERT_EQ(runs.Run({"offsets", "save", saved}), 0) << runs.err.str();
  const int printer = runs.Offsets().at("printer");

  // A second run changes the printer offset; a third finds it changed and restores it.
  const std::string changed =
      WithPrinterOffset(saved, printer + 4, (folder.path() / "b.json").string());
  ASSERT_EQ(runs.Run({"offsets", "restore", changed}), 0) << runs.err.str();
  EXPECT_EQ(runs.Offsets().at("printer"), printer + 4);
  ASSERT_EQ(runs.Run({"offsets", "restore", saved}), 0) << runs.err.str();
  EXPECT_NE(runs.out.str().find("Printer: " + std::to_string(printer + 4) + " -> " +
                                std::to_string(printer)),
            std::string::npos)
      << runs.out.str();

  // Drive places are kept too; --virtual-loader-reset starts from the factory again.
  ASSERT_EQ(runs.Run({"drives", "assign", "E=bottom", "F=top"}), 0) << runs.err.str();
  ASSERT_EQ(runs.Run({"identify"}), 0);
  EXPECT_NE(runs.out.str().find("Drive E:   KESTOVA BD-R 12X (bottom)"), std::string::npos)
      << runs.out.str();
  ASSERT_EQ(runs.Run({"--virtual-loader-reset", "identify"}), 0);
  EXPECT_NE(runs.out.str().find("Drive E:   KESTOVA BD-R 12X (top)"), std::string::npos)
      << runs.out.str();
}

}  // namespace
}  // namespace kestova::testing
