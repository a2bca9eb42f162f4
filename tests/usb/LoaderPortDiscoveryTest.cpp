// Listing the loader devices and choosing the loader's port among them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/LinkRig.h"

namespace kestova::testing {
namespace {

using Device = ScriptedUsbPrintBus::Device;

// The model a lookup is for.
constexpr const LoaderModel& k4200Series = k4200Model;

class LoaderPortDiscoveryTest : public ::testing::Test {
 protected:
  void AddDevice(std::wstring path, std::optional<std::uint32_t> port_number = std::nullopt,
                 WindowsErrorCode open_error = 0) {
    bench_.bus.devices.push_back(Device{std::move(path), port_number, open_error, false});
  }

  std::vector<std::wstring> ListedPaths() {
    std::vector<std::wstring> paths;
    for (unsigned i = 0; i < bench_.ports.Count(); ++i) paths.push_back(bench_.ports.At(i)->Path());
    return paths;
  }

  std::vector<std::wstring> ListedNames() {
    std::vector<std::wstring> names;
    for (unsigned i = 0; i < bench_.ports.Count(); ++i) names.push_back(bench_.ports.At(i)->Name());
    return names;
  }

  std::vector<bool> InUseFlags() {
    std::vector<bool> flags;
    for (unsigned i = 0; i < bench_.ports.Count(); ++i) flags.push_back(bench_.ports.IsInUse(i));
    return flags;
  }

  // Every entry closed and no device left open on the bus.
  void ExpectNothingOpen() {
    for (unsigned i = 0; i < bench_.ports.Count(); ++i) {
      EXPECT_FALSE(bench_.ports.At(i)->IsOpen()) << "entry " << i;
    }
    EXPECT_EQ(bench_.bus.OpenHandleCount(), 0);
  }

  LinkBench bench_;
  LoaderTransport& link_ = bench_.link;
};

TEST_F(LoaderPortDiscoveryTest, ListsOnlyPathsThatBeginWithAPrefixExactly) {
  const std::wstring interface_class = L"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  struct Case {
    std::wstring path;
    bool listed;
  };
  const std::vector<Case> cases = {
      {LoaderPath(L"0033", L"SE1"), true},
      {LoaderPath(L"0036", L"A1"), true},
      {L"\\\\?\\usb#vid_0f25&pid_0036", true},                        // the prefix alone
      {L"\\\\?\\USB#VID_0F25&PID_0036#A2" + interface_class, false},  // letter case differs
      {L"\\\\?\\usb#vid_0f25&pid_0036" + interface_class, true},
      {L"\\\\?\\usb#vid_0F25&pid_0036#A3" + interface_class, false},
      {L"\\\\?\\usb#vid_0f25&pid_003", false},  // shorter than a prefix
      {L"\\\\?\\usb#vid_0f25&pid_0034#B1" + interface_class, false},
      {L"\\\\?\\usb#vid_04b8&pid_0005#vid_0f25&pid_0036" + interface_class, false},  // not at start
      {L"\\\\.\\usb#vid_0f25&pid_0036#A4" + interface_class, false},
  };
  std::vector<std::wstring> expected;
  for (const Case& c : cases) {
    AddDevice(c.path);
    if (c.listed) expected.push_back(c.path);
  }

  EXPECT_EQ(bench_.ports.Populate(bench_.bus), expected.size());

  EXPECT_EQ(ListedPaths(), expected);
  EXPECT_EQ(InUseFlags(), std::vector<bool>(expected.size(), false));
  ExpectNothingOpen();
  // Listing tests each loader device with an overlapped open; nothing else is opened.
  ASSERT_EQ(bench_.bus.opens.size(), expected.size());
  for (const auto& [path, overlapped] : bench_.bus.opens) EXPECT_TRUE(overlapped);
}

TEST_F(LoaderPortDiscoveryTest, NamesComeFromThePortNumberOrTheOrdinal) {
  AddDevice(LoaderPath(L"0036", L"A"), 1);
  AddDevice(LoaderPath(L"0036", L"B"), 1234);
  AddDevice(LoaderPath(L"0036", L"C"));                                      // ordinal 2
  AddDevice(LoaderPath(L"0036", L"held"), 7, win_error::kSharingViolation);  // listed, closed
  AddDevice(LoaderPath(L"0036", L"D"), 0xFFFFFFFFu);  // the "no number" value: ordinal 4
  AddDevice(LoaderPath(L"0033", L"E"), 0);
  AddDevice(LoaderPath(L"0033", L"F"), 4294967294u);

  bench_.ports.Populate(bench_.bus);

  EXPECT_EQ(ListedNames(),
            (std::vector<std::wstring>{L"USB001", L"USB1234", L"USBPRINT-2", L"USB007",
                                       L"USBPRINT-4", L"USB000", L"USB4294967294"}));
}

TEST_F(LoaderPortDiscoveryTest, DevicesWithoutNumbersAreNamedByListPosition) {
  AddDevice(LoaderPath(L"0036", L"A"));
  AddDevice(L"\\\\?\\usb#vid_0f25&pid_9999#X");  // skipped: takes no ordinal
  AddDevice(LoaderPath(L"0033", L"B"));

  bench_.ports.Populate(bench_.bus);

  EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"USBPRINT-0", L"USBPRINT-1"}));
}

// A device another program holds is there: it becomes the loader's port when it is the only one
// of the model, so that its transfers say it is held rather than that no loader was found; a free
// device of the model comes first.
TEST_F(LoaderPortDiscoveryTest, DeviceHeldByAnotherProgramIsTheLoadersPortOnlyWithoutAFreeOne) {
  AddDevice(LoaderPath(L"0036", L"held"), 1, win_error::kSharingViolation);
  AddDevice(LoaderPath(L"0036", L"free"), 2);

  link_.FindLoaderPort(k4200Series);

  ASSERT_EQ(bench_.ports.Count(), 2u);
  ASSERT_NE(link_.Port(), nullptr);
  EXPECT_EQ(link_.Port()->Path(), LoaderPath(L"0036", L"free"));
  ExpectNothingOpen();

  LoaderPortList alone;
  bench_.bus.devices.erase(bench_.bus.devices.begin() + 1);
  std::wstring text;
  LoaderTransport held_only(&bench_.bus, &bench_.pauses, &alone, text);
  held_only.FindLoaderPort(k4200Series);
  ASSERT_NE(held_only.Port(), nullptr);
  EXPECT_TRUE(held_only.Port()->HeldByOther());
  EXPECT_EQ(held_only.Port()->Path(), LoaderPath(L"0036", L"held"));
  ExpectNothingOpen();
}

TEST_F(LoaderPortDiscoveryTest, EmptyListIsEnumeratedAgainAtTheNextLookup) {
  link_.FindLoaderPort(k4200Series);
  EXPECT_EQ(bench_.ports.Count(), 0u);
  EXPECT_EQ(link_.Port(), nullptr);

  // Plugged in later, or no longer held by another program.
  AddDevice(LoaderPath(L"0036", L"late"), 3);
  link_.FindLoaderPort(k4200Series);

  ASSERT_EQ(bench_.ports.Count(), 1u);
  EXPECT_EQ(link_.Port(), bench_.ports.At(0));
}

TEST_F(LoaderPortDiscoveryTest, LoaderPluggedInAfterAnotherDeviceIsFoundAtTheNextLookup) {
  AddDevice(LoaderPath(L"0033", L"other-model"), 4);
  link_.FindLoaderPort(k4200Series);
  EXPECT_EQ(link_.Port(), nullptr);
  EXPECT_EQ(bench_.bus.enumerate_count, 1);  // nothing new to look at yet

  AddDevice(LoaderPath(L"0036", L"late"));
  link_.FindLoaderPort(k4200Series);

  // Appended behind the entry already listed, which keeps its place, name and flag.
  EXPECT_EQ(ListedPaths(), (std::vector<std::wstring>{LoaderPath(L"0033", L"other-model"),
                                                      LoaderPath(L"0036", L"late")}));
  EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"USB004", L"USBPRINT-1"}));
  EXPECT_EQ(link_.Port(), bench_.ports.At(1));
  EXPECT_EQ(InUseFlags(), (std::vector<bool>{false, true}));
  EXPECT_EQ(bench_.bus.enumerate_count, 2);
  ExpectNothingOpen();
}

TEST_F(LoaderPortDiscoveryTest, LoaderBackUnderANewDeviceNodeIsFoundAndListedEntriesStay) {
  AddDevice(LoaderPath(L"0033", L"se3"));
  AddDevice(LoaderPath(L"0036", L"before"));
  link_.FindLoaderPort(k4200Series);
  ASSERT_EQ(link_.Port(), bench_.ports.At(1));

  // Unplugged and back: the platform gives the device a new path.
  bench_.bus.devices[1].path = LoaderPath(L"0036", L"after");
  bench_.bus.opens.clear();
  link_.FindLoaderPort(k4200Series);

  EXPECT_EQ(ListedPaths(),
            (std::vector<std::wstring>{LoaderPath(L"0033", L"se3"), LoaderPath(L"0036", L"before"),
                                       LoaderPath(L"0036", L"after")}));
  EXPECT_EQ(link_.Port(), bench_.ports.At(2));
  // The old entry keeps its in-use mark; the other model's entry is free as before.
  EXPECT_EQ(InUseFlags(), (std::vector<bool>{false, true, true}));
  // Listed paths were not opened again to be listed: only the new path's overlapped open.
  std::vector<std::pair<std::wstring, bool>> expected_opens = {
      {LoaderPath(L"0033", L"se3"), false},
      {LoaderPath(L"0036", L"after"), true},
      {LoaderPath(L"0036", L"after"), false},
  };
  EXPECT_EQ(bench_.bus.opens, expected_opens);
  ExpectNothingOpen();
}

TEST_F(LoaderPortDiscoveryTest, AcquireWithAnIndexHandsOutThatEntryOnlyWhileItIsFree) {
  AddDevice(LoaderPath(L"0033", L"a"));
  AddDevice(LoaderPath(L"0036", L"b"));
  AddDevice(LoaderPath(L"0036", L"c"));
  ASSERT_EQ(bench_.ports.Populate(bench_.bus), 3u);
  LoaderPortList& list = bench_.ports;

  EXPECT_EQ(list.Acquire(1), list.At(1));
  EXPECT_EQ(InUseFlags(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(list.Acquire(1), nullptr);  // in use
  for (int index : {-2, 3, 100}) EXPECT_EQ(list.Acquire(index), nullptr) << index;
  EXPECT_EQ(InUseFlags(), (std::vector<bool>{false, true, false}));

  // -1 skips the entry taken by index.
  EXPECT_EQ(list.Acquire(-1), list.At(0));
  EXPECT_EQ(list.Acquire(-1), list.At(2));
  EXPECT_EQ(list.Acquire(-1), nullptr);

  list.Release(list.At(1));
  EXPECT_EQ(list.Acquire(2), nullptr);
  EXPECT_EQ(list.Acquire(1), list.At(1));
  EXPECT_EQ(InUseFlags(), (std::vector<bool>{true, true, true}));
}

TEST_F(LoaderPortDiscoveryTest, FirstMatchingEntryInListOrderIsTakenAndTheRestReleased) {
  AddDevice(LoaderPath(L"0033", L"se3"));
  AddDevice(LoaderPath(L"0036", L"first"));
  AddDevice(LoaderPath(L"0036", L"second"));
  bench_.ports.Populate(bench_.bus);
  bench_.bus.opens.clear();

  link_.FindLoaderPort(k4200Series);

  EXPECT_EQ(link_.Port(), bench_.ports.At(1));
  EXPECT_EQ(InUseFlags(), (std::vector<bool>{false, true, false}));
  ExpectNothingOpen();
  // The lookup tests every free entry with a plain (not overlapped) open.
  ASSERT_EQ(bench_.bus.opens.size(), 3u);
  for (const auto& [path, overlapped] : bench_.bus.opens) EXPECT_FALSE(overlapped);
}

TEST_F(LoaderPortDiscoveryTest, EntryThatNoLongerOpensIsSkippedAndReleased) {
  AddDevice(LoaderPath(L"0036", L"first"));
  AddDevice(LoaderPath(L"0036", L"second"));
  bench_.ports.Populate(bench_.bus);
  // Another program took the first device after the list was built.
  bench_.bus.devices[0].open_error = win_error::kSharingViolation;

  link_.FindLoaderPort(k4200Series);

  EXPECT_EQ(link_.Port(), bench_.ports.At(1));
  EXPECT_EQ(InUseFlags(), (std::vector<bool>{false, true}));
  ExpectNothingOpen();
}

TEST_F(LoaderPortDiscoveryTest, OneLookupTestsAtMostEightFreeEntries) {
  struct Case {
    int other_model_before;  // devices of the other model listed before the loader
    bool found;
  };
  for (const Case& c : {Case{7, true}, Case{8, false}}) {
    SCOPED_TRACE(c.other_model_before);
    LinkBench bench;
    for (int i = 0; i < c.other_model_before; ++i) {
      bench.bus.devices.push_back(Device{LoaderPath(L"0033", std::to_wstring(i)), {}, 0, false});
    }
    bench.bus.devices.push_back(Device{LoaderPath(L"0036", L"loader"), {}, 0, false});
    bench.ports.Populate(bench.bus);
    bench.bus.opens.clear();

    bench.link.FindLoaderPort(k4200Series);

    EXPECT_EQ(bench.bus.opens.size(), 8u);
    EXPECT_EQ(bench.link.Port(), c.found ? bench.ports.At(c.other_model_before) : nullptr);
    for (int i = 0; i < c.other_model_before; ++i) EXPECT_FALSE(bench.ports.IsInUse(i));
    EXPECT_EQ(bench.ports.IsInUse(c.other_model_before), c.found);
    EXPECT_EQ(bench.bus.OpenHandleCount(), 0);
  }
}

TEST_F(LoaderPortDiscoveryTest, SecondLookupKeepsThePortWhenNoOtherEntryMatches) {
  AddDevice(LoaderPath(L"0033", L"se3"));
  AddDevice(LoaderPath(L"0036", L"loader"));
  link_.FindLoaderPort(k4200Series);
  LoaderPort* const first = link_.Port();
  ASSERT_EQ(first, bench_.ports.At(1));
  bench_.bus.opens.clear();

  link_.FindLoaderPort(k4200Series);

  EXPECT_EQ(link_.Port(), first);
  EXPECT_EQ(InUseFlags(), (std::vector<bool>{false, true}));
  // The held entry is not offered again, so only the other one is tested.
  ASSERT_EQ(bench_.bus.opens.size(), 1u);
  EXPECT_EQ(bench_.bus.opens[0].first, LoaderPath(L"0033", L"se3"));
  ExpectNothingOpen();
}

TEST_F(LoaderPortDiscoveryTest, SecondLookupMovesThePortToAnotherFreeMatchingEntry) {
  AddDevice(LoaderPath(L"0036", L"first"));
  AddDevice(LoaderPath(L"0036", L"second"));
  link_.FindLoaderPort(k4200Series);
  ASSERT_EQ(link_.Port(), bench_.ports.At(0));

  link_.FindLoaderPort(k4200Series);

  // The old entry is not handed back: it stays marked in use until the program ends.
  EXPECT_EQ(link_.Port(), bench_.ports.At(1));
  EXPECT_EQ(InUseFlags(), (std::vector<bool>{true, true}));
  // Lookups that match among the listed entries do not enumerate again.
  EXPECT_EQ(bench_.bus.enumerate_count, 1);
  ExpectNothingOpen();
}

TEST_F(LoaderPortDiscoveryTest, MatchIsACaseSensitiveSearchForTheModelAnywhereInThePath) {
  // Looking for the 4200 series: only its text matches.
  struct Case {
    std::wstring path;
    bool matches;
  };
  const std::vector<Case> cases = {
      {LoaderPath(L"0036", L"A"), true},
      {LoaderPath(L"0033", L"B"), false},
      {L"\\\\?\\usb#VID_0F25&PID_0036#C", false},
      {L"\\\\?\\usb#vid_0f25&pid_0033#vid_0f25&pid_0036", true},
      {L"vid_0f25&pid_0036", true},
  };
  for (const Case& c : cases) {
    bench_.bus.devices.push_back(Device{c.path, {}, 0, false});
  }
  std::vector<std::unique_ptr<LoaderPort>> entries;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    entries.push_back(std::make_unique<LoaderPort>(bench_.bus, cases[i].path, static_cast<int>(i)));
  }

  LoaderPort* held = nullptr;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(link_.MatchLoaderPort(entries[i].get(), k4200Series), cases[i].matches);
    if (cases[i].matches) held = entries[i].get();
    // A miss leaves the earlier match in place.
    EXPECT_EQ(link_.Port(), held);
  }
}

TEST_F(LoaderPortDiscoveryTest, EntryWhoseCloseFailsIsNotOpenedOverItsHandle) {
  AddDevice(LoaderPath(L"0036", L"stuck"));
  bench_.bus.devices[0].close_fails = true;
  LoaderPort port(bench_.bus, bench_.bus.devices[0].path, 0);
  ASSERT_TRUE(port.IsOpen());

  EXPECT_FALSE(port.Close());
  EXPECT_TRUE(port.IsOpen());
  EXPECT_FALSE(port.Open());
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(bench_.bus.OpenHandleCount(), 1);
  EXPECT_EQ(bench_.bus.open_count, 1);  // no second open over the one still held

  bench_.bus.devices[0].close_fails = false;
  EXPECT_TRUE(port.Open());
  EXPECT_TRUE(port.Close());
  EXPECT_EQ(bench_.bus.OpenHandleCount(), 0);
}

// The program's list outlives the bus its owner binds; Clear lets the owner close what is still
// open while the bus is alive. Under the sanitizers a close through the destroyed bus would show.
TEST(LoaderPortListExitTest, ClearClosesOpenEntriesThroughTheLiveBus) {
  VirtualPauses pauses;
  LoaderPortList list;  // made first, as the process-wide one is: destroyed last
  auto bus = std::make_unique<ScriptedUsbPrintBus>(pauses);
  bus->devices.push_back(Device{LoaderPath(L"0036", L"open"), {}, 0, false});
  bus->devices.push_back(Device{LoaderPath(L"0036", L"closed"), {}, 0, false});
  ASSERT_EQ(list.Populate(*bus), 2u);
  LoaderPort* held = list.Acquire(0);
  ASSERT_TRUE(held->Open());
  ASSERT_EQ(bus->OpenHandleCount(), 1);
  const int closes_before = bus->close_count;

  list.Clear();

  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Acquire(-1), nullptr);
  EXPECT_EQ(bus->OpenHandleCount(), 0);
  EXPECT_EQ(bus->close_count, closes_before + 1);  // only the open entry is closed
  bus.reset();
  // The list's own destruction after this must not reach the bus.
}

}  // namespace
}  // namespace kestova::testing
