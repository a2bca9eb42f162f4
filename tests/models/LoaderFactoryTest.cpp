/*
 * Checks that the factory picks the loader class from the model name alone and passes the robot
 * handle through, using fakes so that no device is needed.
 */
#include <gtest/gtest.h>

#include "fixtures/FakeRobotLibrary.h"
#include "fixtures/ScriptedUsbPrintBus.h"
#include "fixtures/VirtualPauses.h"
#include "models/Kestova4200.h"
#include "models/KestovaSE3.h"
#include "models/LoaderFactory.h"
#include "usb/LoaderPort.h"

namespace kestova {
namespace {

TEST(CreateLoaderForModelTest, ChoosesTheModelByTheLettersSE) {
  VirtualPauses pauses;
  testing::ScriptedUsbPrintBus bus(pauses);
  testing::FakeRobotLibrary library;
  LoaderPortList ports;
  // Holds pointers to the locals above, which therefore have to outlive each loader built from it.
  const LoaderSeams seams{&library, &pauses, &bus, &ports};

  struct Case {
    const wchar_t* name;
    bool se3;
  };
  // PRESET matches because it contains SE, whereas Series has a lower-case e.
  const Case cases[] = {
      {L"Kestova SE-3", true},         {L"SE", true},
      {L"Kestova PRESET 9", true},                                // anywhere in the name
      {L"Kestova 4200 Series", false}, {L"Kestova Se-3", false},  // case-sensitive
      {L"Kestova S E", false},         {L"", false},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<KestovaLoader> loader = CreateLoaderForModel(c.name, 0x42, seams);
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(dynamic_cast<KestovaSE3*>(loader.get()) != nullptr, c.se3) << c.name;
    // Checking both casts rules out a loader of some third type.
    EXPECT_EQ(dynamic_cast<Kestova4200*>(loader.get()) != nullptr, !c.se3) << c.name;
    EXPECT_EQ(loader->GetRobotHandle(), 0x42u);
  }
}

}  // namespace
}  // namespace kestova
