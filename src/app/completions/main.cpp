// kestova-completions FOLDER: writes the console program's shell completions, from its parser's
// command tree, into FOLDER as kestova.bash, _kestova (zsh) and kestova.fish. The build runs it;
// it is not installed.
#include <fstream>
#include <iostream>
#include <string>

#include "cli/CliParser.h"
#include "cli/Completions.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestova-completions FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  const kestova::CommandEntry tree = kestova::ProgramCommandTree();
  const struct {
    const char* name;
    std::string text;
  } files[] = {{"kestova.bash", kestova::BashCompletion(tree)},
               {"_kestova", kestova::ZshCompletion(tree)},
               {"kestova.fish", kestova::FishCompletion(tree)}};
  for (const auto& file : files) {
    const std::string path = folder + "/" + file.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file.text;
    out.close();
    if (!out) {
      std::cerr << "kestova-completions: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
