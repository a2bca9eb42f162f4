/*
 * Follows a model name through ModelOfName and CommandsForModel into a KestovaLoader, whose answer
 * to IsSingleBinModel shows which model was chosen.
 */
#include <gtest/gtest.h>

#include "fixtures/FakeRobotLibrary.h"
#include "fixtures/ScriptedUsbPrintBus.h"
#include "fixtures/VirtualPauses.h"
#include "loader/KestovaLoader.h"
#include "models/LoaderFactory.h"
#include "usb/LoaderPort.h"

namespace kestova {
namespace {

TEST(DirectLinkForModelTest, ChoosesTheModelByTheLettersSE) {
  VirtualPauses pauses;
  testing::ScriptedUsbPrintBus bus(pauses);
  testing::FakeRobotLibrary library;
  LoaderPortList ports;
  // The seams hold pointers to the locals above, which must outlive the loaders built in the loop.
  const LoaderSeams seams{&library, &pauses, &bus, &ports};

  struct Case {
    const wchar_t* name;
    bool se3;
  };
  // PRESET matches because it contains SE, while the space in "S E" breaks the pair.
  const Case cases[] = {
      {L"Kestova SE-3", true},         {L"SE", true},
      {L"Kestova PRESET 9", true},                                // anywhere in the name
      {L"Kestova 4200 Series", false}, {L"Kestova Se-3", false},  // case-sensitive
      {L"Kestova S E", false},         {L"", false},
  };
  for (const Case& c : cases) {
    // The SE-3 alone has a single input bin.
    KestovaLoader loader(0x42, seams, CommandsForModel(ModelOfName(c.name)));
    EXPECT_EQ(loader.IsSingleBinModel(), c.se3) << c.name;
  }
}

}  // namespace
}  // namespace kestova
