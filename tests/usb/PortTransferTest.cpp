// Moving bytes to and from the loader's device: timing, failure texts, and the device closed on
// every way out.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/LinkRig.h"
#include "fixtures/TransferTexts.h"
#include "platform/WindowsError.h"
#include "usb/SystemUsbPrintBus.h"

namespace kestova::testing {
namespace {

using std::chrono::milliseconds;
using Device = ScriptedUsbPrintBus::Device;

// Waited before each read attempt, the first one included, so a transfer that reads even once
// records at least one of these pauses.
constexpr milliseconds kReadPause{500};
constexpr milliseconds kTransferTimeout{10000};
// Put into the failure text before a transfer. Finding it unchanged afterwards shows that a
// success leaves the text alone, and finding it replaced shows that the failure under test wrote
// its own reason.
const std::wstring kPrevious = L"previous failure";

// The three helpers build the whole expected text, so a test also proves which step failed: open,
// write or read. The port name in them is fixed because SetUp gives the device port number 1.
std::wstring OpenText(WindowsErrorCode code) {
  return L"Failed to open USB port 'USB001' - " + TransferReason(code);
}
std::wstring WriteText(WindowsErrorCode code) {
  return L"Failed to write USB port 'USB001' - " + TransferReason(code);
}
std::wstring ReadText(WindowsErrorCode code) {
  return L"Failed to read USB port 'USB001' - " + TransferReason(code);
}

// A link with its port found: one 4200-series device with port number 1 (named USB001). Every
// test ends with the device closed, whatever path the transaction took.
class PortTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bench_.bus.devices.push_back(Device{LoaderPath(L"0036", L"K1"), 1, 0, false});
    bench_.link.FindLoaderPort(k4200Model);
    ASSERT_NE(bench_.link.Port(), nullptr);
    ASSERT_EQ(bench_.link.Port()->Name(), L"USB001");
    bench_.bus.opens.clear();
    bench_.bus.open_count = bench_.bus.close_count = 0;
    bench_.pauses.ClearRecord();
    start_ = bench_.pauses.Now();
    bench_.failure_text = kPrevious;
  }

  // open_count includes refused attempts, which have no handle to close, so a test that provokes
  // them must add them to failed_opens_ or this balance fails. With 4 attempts of which 3 are
  // refused, exactly 1 close is expected.
  void TearDown() override {
    EXPECT_EQ(bench_.bus.OpenHandleCount(), 0);
    EXPECT_EQ(bench_.bus.close_count, bench_.bus.open_count - failed_opens_);
  }

  // Time on the virtual clock, which moves for pauses and also for the scripted device's delays
  // and time-outs. The recorded pauses hold only the former, so the two are checked separately.
  milliseconds Elapsed() const { return bench_.pauses.Now() - start_; }
  std::vector<milliseconds> Pauses(std::size_t count, milliseconds each = kReadPause) const {
    return std::vector<milliseconds>(count, each);
  }

  LinkBench bench_;
  LoaderTransport& link_ = bench_.link;
  ScriptedUsbPrintBus& bus_ = bench_.bus;
  milliseconds start_{0};
  int failed_opens_ = 0;
};

TEST_F(PortTransferTest, ReadPausesThenFillsTheBufferThroughAnOverlappedOpen) {
  bus_.reads.push_back(ScriptedUsbPrintBus::Data({1, 2, 3, 4}));
  std::array<std::uint8_t, 4> buffer{};

  EXPECT_TRUE(link_.Read(buffer.data(), 4));

  EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(bench_.pauses.Recorded(), Pauses(1));
  EXPECT_EQ(bench_.failure_text, kPrevious);
  ASSERT_EQ(bus_.opens.size(), 1u);
  EXPECT_EQ(bus_.opens[0].first, LoaderPath(L"0036", L"K1"));
  // The second value of a recorded open is the overlapped flag it was asked for.
  EXPECT_TRUE(bus_.opens[0].second);
}

// A reply shorter than the request is complete: 2 of 144 bytes count as success. Only one read is
// scripted, so a further attempt to fill the buffer would get no answer and time out.
TEST_F(PortTransferTest, ShortReplyLeavesTheRestOfTheCallersBuffer) {
  bus_.reads.push_back(ScriptedUsbPrintBus::Data({0x01, 0x49}));
  std::vector<std::uint8_t> buffer(144, 0);

  EXPECT_TRUE(link_.Read(buffer.data(), 144));

  std::vector<std::uint8_t> expected(144, 0);
  expected[0] = 0x01;
  expected[1] = 0x49;
  EXPECT_EQ(buffer, expected);
}

TEST_F(PortTransferTest, LateAnswerWithinTheTimeoutSucceeds) {
  bus_.reads.push_back(ScriptedUsbPrintBus::Data({7}, milliseconds{3000}));
  std::uint8_t byte = 0;

  EXPECT_TRUE(link_.Read(&byte, 1));

  EXPECT_EQ(byte, 7);
  // 500 ms of pause before the read plus the 3000 ms the device takes to answer.
  EXPECT_EQ(Elapsed(), milliseconds{3500});
}

TEST_F(PortTransferTest, DeviceThatNeverAnswersTimesOutAfterOneReadBudget) {
  bus_.reads.push_back(ScriptedUsbPrintBus::Silent());
  std::uint8_t byte = 0;

  EXPECT_FALSE(link_.Read(&byte, 1));

  EXPECT_EQ(bench_.failure_text, ReadText(win_error::kTimeout));
  // The pause comes on top of the wait for a silent device: 500 + 10000 = 10500 ms. A time-out
  // ends the transfer, so there is just one read.
  EXPECT_EQ(Elapsed(), kReadPause + kTransferTimeout);
  EXPECT_EQ(bus_.read_count, 1);
  EXPECT_TRUE(link_.LastTransferFailed());

  // The next transfer that goes through clears the mark.
  bus_.reads.push_back(ScriptedUsbPrintBus::Data({7}));
  EXPECT_TRUE(link_.Read(&byte, 1));
  EXPECT_FALSE(link_.LastTransferFailed());
}

TEST_F(PortTransferTest, EmptyReadsAreRepeatedWithAPauseBeforeEveryAttempt) {
  // 18 is close to the limit: it takes 19 attempts and so 19 pauses, 9500 ms, which still fits in
  // the 10000 ms budget.
  for (int empty_reads : {0, 1, 2, 5, 18}) {
    SCOPED_TRACE(empty_reads);
    // The fixture lives through all passes, so the pause record and read count are reset for each
    // one.
    bench_.pauses.ClearRecord();
    bus_.read_count = 0;
    for (int i = 0; i < empty_reads; ++i) bus_.reads.push_back(ScriptedUsbPrintBus::Empty());
    bus_.reads.push_back(ScriptedUsbPrintBus::Data({9, 9}));
    std::array<std::uint8_t, 2> buffer{};

    EXPECT_TRUE(link_.Read(buffer.data(), 2));

    EXPECT_EQ(buffer, (std::array<std::uint8_t, 2>{9, 9}));
    EXPECT_EQ(bench_.pauses.Recorded(), Pauses(empty_reads + 1));
    EXPECT_EQ(bus_.read_count, empty_reads + 1);
    EXPECT_EQ(bench_.failure_text, kPrevious);
  }
}

TEST_F(PortTransferTest, EndlessEmptyReadsEndAsATimeoutWithinOneReadBudget) {
  // Far more empty reads than the budget can use, so the transfer has to end by its own time limit
  // and not because the script ran out.
  for (int i = 0; i < 1000; ++i) bus_.reads.push_back(ScriptedUsbPrintBus::Empty());
  std::uint8_t byte = 0;

  EXPECT_FALSE(link_.Read(&byte, 1));

  EXPECT_EQ(bench_.failure_text, ReadText(win_error::kTimeout));
  EXPECT_LE(Elapsed(), kTransferTimeout);
  // 10000 / 500 gives 20 pauses. Empty reads cost no time themselves here, so the pauses alone use
  // up the budget.
  EXPECT_EQ(bench_.pauses.Recorded(), Pauses(kTransferTimeout / kReadPause));
}

TEST_F(PortTransferTest, ReadErrorIsReportedWithoutRetrying) {
  bus_.reads.push_back(ScriptedUsbPrintBus::Error(win_error::kDeviceNotConnected));
  // A good answer waits behind the error. A retry would pick it up and succeed, so the failure and
  // the read count of 1 prove that only empty reads are repeated.
  bus_.reads.push_back(ScriptedUsbPrintBus::Data({1}));
  std::uint8_t byte = 0;

  EXPECT_FALSE(link_.Read(&byte, 1));

  EXPECT_EQ(bench_.failure_text, ReadText(win_error::kDeviceNotConnected));
  EXPECT_EQ(bus_.read_count, 1);
}

TEST_F(PortTransferTest, WriteWithReplyWritesTheFrameThenReadsAfterAPause) {
  const std::vector<std::uint8_t> frame = {0x1B, 0x04, 0x90, 0x00, 0x00, 0x00, 0x00, 0xAF};
  bus_.reads.push_back(ScriptedUsbPrintBus::Data({0x01, 0x90}));
  std::array<std::uint8_t, 4> reply{};

  EXPECT_TRUE(link_.Write(frame.data(), 8, reply.data(), 4));

  EXPECT_EQ(bus_.written, std::vector<std::vector<std::uint8_t>>{frame});
  EXPECT_EQ(reply, (std::array<std::uint8_t, 4>{0x01, 0x90, 0, 0}));
  // The single pause belongs to the read of the reply; the write itself adds none.
  EXPECT_EQ(bench_.pauses.Recorded(), Pauses(1));
  EXPECT_EQ(bus_.open_count, 1);  // one open for the write and its reply
  EXPECT_EQ(bench_.failure_text, kPrevious);
}

// A null reply buffer makes the transfer write-only. The read pause is then skipped too, so a long
// run of data blocks is not slowed by 500 ms each.
TEST_F(PortTransferTest, WriteWithoutReplyBufferNeitherReadsNorPauses) {
  const std::vector<std::uint8_t> data(300, 0x5A);

  EXPECT_TRUE(link_.Write(data.data(), 300, nullptr, 0));

  EXPECT_EQ(bus_.written, std::vector<std::vector<std::uint8_t>>{data});
  EXPECT_EQ(bus_.read_count, 0);
  EXPECT_TRUE(bench_.pauses.Recorded().empty());
  EXPECT_EQ(bench_.failure_text, kPrevious);
}

// A device that takes part of a frame has not taken the command; its next packet is no reply.
TEST_F(PortTransferTest, ShortWriteFailsWithTheWriteFaultAndReadsNoReply) {
  const std::array<std::uint8_t, 8> frame{0x1B, 0x04, 0x90, 0, 0, 0, 0, 0xAF};
  for (std::uint32_t moved : {0u, 1u, 7u}) {
    SCOPED_TRACE(moved);
    bus_.writes.push_back({0, false, moved});
    bus_.reads.push_back(ScriptedUsbPrintBus::Data({0x01, 0x90}));
    std::array<std::uint8_t, 4> reply{};

    EXPECT_FALSE(link_.Write(frame.data(), 8, reply.data(), 4));

    // How far it got, where it got anywhere.
    EXPECT_EQ(bench_.failure_text,
              WriteText(win_error::kWriteFault) +
                  (moved == 0 ? L"" : L" (" + std::to_wstring(moved) + L" of 8 bytes went out)"));
    EXPECT_EQ(reply, (std::array<std::uint8_t, 4>{}));
    bench_.failure_text = kPrevious;
  }
  EXPECT_EQ(bus_.read_count, 0);
  EXPECT_TRUE(bench_.pauses.Recorded().empty());

  // Without a reply buffer the same.
  const std::vector<std::uint8_t> data(300, 0x5A);
  bus_.writes.push_back({0, false, 120});
  EXPECT_FALSE(link_.Write(data.data(), 300, nullptr, 0));
  EXPECT_EQ(bench_.failure_text,
            WriteText(win_error::kWriteFault) + L" (120 of 300 bytes went out)");

  // A firmware write cut off as the loader leaves says how far it got too.
  bus_.writes.push_back({win_error::kDeviceNotConnected, false, 100});
  EXPECT_FALSE(link_.Write(data.data(), 300, nullptr, 0));
  EXPECT_EQ(bench_.failure_text,
            WriteText(win_error::kDeviceNotConnected) + L" (100 of 300 bytes went out)");
}

TEST_F(PortTransferTest, ReplyThatNeverComesTimesOutAfterTheWrite) {
  const std::array<std::uint8_t, 8> frame{0x1B, 0x04, 0x92, 0, 0, 0, 0, 0xB1};
  std::array<std::uint8_t, 8> reply{};

  // Neither a write nor a read is scripted: the bus then takes the whole frame and stays silent on
  // the read. The text must therefore blame the read, although the call was a write.
  EXPECT_FALSE(link_.Write(frame.data(), 8, reply.data(), 8));

  EXPECT_EQ(bench_.failure_text, ReadText(win_error::kTimeout));
  // The look for what waits before the frame costs nothing.
  EXPECT_EQ(Elapsed(), kReadPause + kTransferTimeout);
}

// What the loader sent before a frame (the host driver's read-ahead answered, a packet another
// program left unread) is read and dropped before the frame goes out, never taken for its reply.
// A loader that answers every read request at once has one more ready when the frame goes: a
// reply equal to the last packet dropped is that one, and the next packet is the reply.
TEST_F(PortTransferTest, WhatWaitsBeforeAFrameIsNeverTakenForItsReply) {
  using Bytes = std::vector<std::uint8_t>;
  const Bytes before{0x01, 0x49, 0x8F, 0x04};
  const Bytes own{0x01, 0x42, 0x90, 0x04};
  struct Case {
    const char* name;
    std::deque<Bytes> waiting;
    bool reply_comes;
    Bytes expected;
    int looks;  // before the frame
  };
  const Case cases[] = {
      {"nothing waits", {}, true, own, 1},
      {"one packet left unread", {before}, true, own, 2},
      {"answered at once, always one more", {before, before, before, before}, true, own, 3},
      // The loader sends the one packet only: it stands as the reply, and nothing failed.
      {"no packet after it", {before, before, before, before}, false, before, 3},
  };
  const std::array<std::uint8_t, 8> frame{0x1B, 0x04, 0x90, 0, 0, 0, 0, 0xAF};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus_.waiting = c.waiting;
    bus_.reads.clear();
    if (c.reply_comes) bus_.reads.push_back(ScriptedUsbPrintBus::Data(own));
    bus_.look_count = bus_.quick_read_count = 0;
    Bytes reply(4, 0);

    EXPECT_TRUE(link_.Write(frame.data(), 8, reply.data(), 4));

    EXPECT_EQ(reply, c.expected);
    EXPECT_EQ(bus_.look_count, c.looks);
    EXPECT_EQ(bus_.quick_read_count, 0);
    EXPECT_EQ(bench_.failure_text, kPrevious);
    EXPECT_TRUE(bus_.waiting.empty());
  }
}

// A loader that answers every read request at once has its answer to the open's read request on
// its way when the frame goes out, and a look that does not wait misses it: where the reply names
// its command, a reply that does not and is the very packet the loader sent last before the frame
// is that answer, and the next packet is the reply. Any other reply stands as it came.
TEST_F(PortTransferTest, TheLoadersLastPacketAgainInPlaceOfTheReplyIsLookedPast) {
  using Bytes = std::vector<std::uint8_t>;
  const Bytes status{0x01, 0x49, 0x8F, 0x04};  // echoes the command before, 0x8F
  const Bytes own{0x01, 0x42, 0x90, 0x04};
  const Bytes foreign{0x01, 0x42, 0x91, 0x04};
  const LoaderTransport::ReplyEcho echo{2, 0x90};
  struct Case {
    const char* name;
    std::vector<Bytes> reads;  // after the status read before the frame
    std::optional<LoaderTransport::ReplyEcho> echo;
    Bytes expected;
    int reads_taken;
  };
  const Case cases[] = {
      {"the status again, then the reply", {status, own}, echo, own, 2},
      {"another command's reply", {foreign, own}, echo, foreign, 1},
      {"without an echo to tell", {status, own}, std::nullopt, status, 1},
      // The loader sends nothing else (a later read finds nothing): its packet stands, and
      // nothing failed.
      {"only the status again", {status}, echo, status, 2},
  };
  const std::array<std::uint8_t, 8> frame{0x1B, 0x04, 0x90, 0, 0, 0, 0, 0xAF};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus_.reads.clear();
    bus_.reads.push_back(ScriptedUsbPrintBus::Data(status));
    Bytes read_before(4, 0);
    ASSERT_TRUE(link_.Read(read_before.data(), 4));
    for (const Bytes& packet : c.reads) bus_.reads.push_back(ScriptedUsbPrintBus::Data(packet));
    const int reads_before = bus_.read_count;
    Bytes reply(4, 0);

    EXPECT_TRUE(link_.Write(frame.data(), 8, reply.data(), 4, c.echo));

    EXPECT_EQ(reply, c.expected);
    EXPECT_EQ(bus_.read_count - reads_before, c.reads_taken);
    EXPECT_EQ(bench_.failure_text, kPrevious);
  }
}

TEST_F(PortTransferTest, WriteFailureIsReportedAndNoReplyIsRead) {
  struct Case {
    // The step's values are an error code, whether the write times out, and the bytes moved, which
    // do not matter in these failing cases.
    ScriptedUsbPrintBus::WriteStep step;
    WindowsErrorCode code;
    milliseconds elapsed;
  };
  const std::vector<Case> cases = {
      {{win_error::kAccessDenied, false, {}}, win_error::kAccessDenied, milliseconds{0}},
      {{0, true, {}}, win_error::kTimeout, kTransferTimeout},
      {{win_error::kWaitFailed, false, {}}, win_error::kWaitFailed, milliseconds{0}},
  };
  const std::array<std::uint8_t, 8> frame{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The clock runs on from case to case, so each one is measured from its own start. Only the
    // time-out case uses time, the full 10000 ms; an error is told at once.
    const milliseconds before = bench_.pauses.Now();
    bus_.writes.push_back(c.step);
    std::array<std::uint8_t, 8> reply{};

    EXPECT_FALSE(link_.Write(frame.data(), 8, reply.data(), 8));

    EXPECT_EQ(bench_.failure_text, WriteText(c.code));
    EXPECT_EQ(bench_.pauses.Now() - before, c.elapsed);
  }
  EXPECT_EQ(bus_.read_count, 0);
  EXPECT_TRUE(bench_.pauses.Recorded().empty());
}

// The reason is appended as it comes, even when the host has no text for the code, so the message
// then stops after the dash and the space.
TEST_F(PortTransferTest, TextForACodeWithoutHostTextEndsWithTheSeparator) {
  bus_.writes.push_back({win_error::kWaitFailed, false, {}});
  const std::uint8_t byte = 0;

  EXPECT_FALSE(link_.Write(&byte, 1, nullptr, 0));

  EXPECT_EQ(WindowsErrorText(win_error::kWaitFailed), L"");
  EXPECT_EQ(bench_.failure_text, L"Failed to write USB port 'USB001' - ");
}

TEST_F(PortTransferTest, OpenFailureIsReportedByBothTransactions) {
  for (WindowsErrorCode code : {win_error::kFileNotFound, win_error::kSharingViolation,
                                win_error::kDeviceNotConnected, win_error::kWaitFailed}) {
    SCOPED_TRACE(code);
    bus_.devices[0].open_error = code;
    std::uint8_t byte = 0;

    bench_.failure_text = kPrevious;
    EXPECT_FALSE(link_.Read(&byte, 1));
    EXPECT_EQ(bench_.failure_text, OpenText(code));

    bench_.failure_text = kPrevious;
    // One byte serves as both data and reply buffer, which does no harm as the open fails before
    // either is touched.
    EXPECT_FALSE(link_.Write(&byte, 1, &byte, 1));
    EXPECT_EQ(bench_.failure_text, OpenText(code));
    // A device another program holds is opened again, 20 times in 1.9 s, before it is told held;
    // every other failure is told at once.
    const int tries = code == win_error::kSharingViolation ? 20 : 1;
    // The read and the write each make their own attempts, hence the factor 2: a sharing violation
    // adds 40 refused opens and each other code adds 2.
    failed_opens_ += 2 * tries;
  }
  EXPECT_TRUE(bus_.written.empty());
  EXPECT_EQ(bus_.read_count, 0);
}

// Another program's transfer that holds the node for a moment (a monitoring look between two of
// ours) is waited out: the open is tried again every 100 ms.
TEST_F(PortTransferTest, ANodeHeldForAMomentIsWaitedOut) {
  // The first three opens are refused and the fourth succeeds, which leaves three pauses of 100
  // ms. The read pause follows them, as it starts only once the device is open.
  bus_.devices[0].held_opens = 3;
  bus_.reads.push_back(ScriptedUsbPrintBus::Data({7}));
  std::uint8_t byte = 0;

  EXPECT_TRUE(link_.Read(&byte, 1));

  EXPECT_EQ(byte, 7);
  EXPECT_EQ(bench_.pauses.Recorded(),
            (std::vector<milliseconds>{milliseconds(100), milliseconds(100), milliseconds(100),
                                       kReadPause}));
  failed_opens_ = 3;
}

TEST_F(PortTransferTest, UnpluggedBetweenTransactionsFailsAtTheOpen) {
  bus_.reads.push_back(ScriptedUsbPrintBus::Data({1}));
  std::uint8_t byte = 0;
  ASSERT_TRUE(link_.Read(&byte, 1));

  // The link keeps the port it found in SetUp, so the missing device shows only when the next
  // transfer tries to open it. That one refused open is not repeated.
  bus_.devices.clear();
  EXPECT_FALSE(link_.Read(&byte, 1));
  failed_opens_ = 1;

  EXPECT_EQ(bench_.failure_text, OpenText(win_error::kFileNotFound));
}

// FindLoaderPort is never called here, so the link has no port even when a device is on the bus.
class PortTransferWithoutPortTest : public ::testing::Test {
 protected:
  LinkBench bench_;
};

// A status read is often the first transfer that fails: a text kept from an earlier failure would
// name the wrong reason.
TEST_F(PortTransferWithoutPortTest, ReadAndWriteSayThereIsNoPort) {
  // The device is present on purpose: a transfer must not look for a port by itself, which the
  // open count of 0 at the end confirms.
  bench_.bus.devices.push_back(Device{LoaderPath(L"0036", L"K1"), 1, 0, false});
  bench_.failure_text = kPrevious;
  std::uint8_t byte = 0;

  // The text of the unestablished port, then where the device was looked for and the next step.
  const std::wstring no_port = L"The USB port is not established - " + NoLoaderDeviceAdvice();
  // Said in windows too: the next step is the operator's, no command-line option.
  EXPECT_NE(no_port.find(L"plug the loader in"), std::wstring::npos);
  EXPECT_EQ(no_port.find(L"--"), std::wstring::npos);
  EXPECT_FALSE(bench_.link.Read(&byte, 1));
  EXPECT_EQ(bench_.failure_text, no_port);
  EXPECT_TRUE(bench_.link.LastTransferFailed());

  // Restored so that the write has to set the text itself and cannot pass on what the read left
  // behind.
  bench_.failure_text = kPrevious;

  EXPECT_FALSE(bench_.link.Write(&byte, 1, &byte, 1));
  EXPECT_EQ(bench_.failure_text, no_port);

  EXPECT_EQ(bench_.bus.open_count, 0);
  // The missing port is noticed before the read pause, so the caller is told without any wait.
  EXPECT_TRUE(bench_.pauses.Recorded().empty());
}

}  // namespace
}  // namespace kestova::testing
