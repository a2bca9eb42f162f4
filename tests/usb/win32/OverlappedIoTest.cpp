#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "usb/win32/OverlappedIo.h"
#include "usb/win32/PipeDevice.h"

namespace kestova {
namespace {

using testing_support::PipeDevice;

// Short enough to keep the suite fast; the waits are the system's own.
constexpr DWORD kShortTimeoutMs = 200;
constexpr DWORD kLongTimeoutMs = 10000;

class OverlappedIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.IsValid()) << GetLastError();
    ASSERT_TRUE(client_.IsValid()) << GetLastError();
  }

  PipeDevice device_;
  ScopedHandle client_{device_.OpenClient()};
};

TEST_F(OverlappedIoTest, AWriteReachesTheDeviceWithItsCount) {
  const std::vector<std::uint8_t> frame = {0x1B, 0x04, 0x92, 0x00, 0x00, 0x00, 0x00, 0xB1};
  DWORD written = 0;
  EXPECT_EQ(WriteWithTimeout(client_.Get(), frame.data(), 8, &written, kShortTimeoutMs), 0u);
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(device_.Receive(64), frame);
}

TEST_F(OverlappedIoTest, AReadThatIsNotAnsweredTimesOutAndEndsBeforeReturning) {
  std::vector<std::uint8_t> buffer(16, 0xEE);
  DWORD read = 0;
  EXPECT_EQ(ReadWithTimeout(client_.Get(), buffer.data(), 16, &read, kShortTimeoutMs),
            win_error::kTimeout);

  // Had the timed-out read still been pending, it would take these bytes and the next read would
  // time out again.
  ASSERT_TRUE(device_.Send({0x01, 0x02, 0x03}));
  std::vector<std::uint8_t> next(16, 0);
  EXPECT_EQ(ReadWithTimeout(client_.Get(), next.data(), 16, &read, kShortTimeoutMs), 0u);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(next.begin(), next.begin() + 3),
            (std::vector<std::uint8_t>{0x01, 0x02, 0x03}));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 0xEE)) << "the cancelled read wrote data";
}

TEST_F(OverlappedIoTest, AReadThatIsAnsweredSucceedsWithTheCount) {
  std::vector<std::uint8_t> buffer(144, 0);
  DWORD read = 0;
  WindowsErrorCode result = 1;
  // The answer is sent once the reader is about to start its read, so that the read usually
  // waits for it; whether it waits or finds the bytes already there, the outcome is the same.
  // (A system event, not std::latch: the latter's waits can miss their wake-up with this
  // toolchain's thread library.)
  ScopedEvent reading;
  ASSERT_NE(reading.Get(), nullptr);
  std::thread reader([&] {
    SetEvent(reading.Get());
    result = ReadWithTimeout(client_.Get(), buffer.data(), 144, &read, kLongTimeoutMs);
  });
  ASSERT_EQ(WaitForSingleObject(reading.Get(), kLongTimeoutMs), WAIT_OBJECT_0);
  const std::vector<std::uint8_t> packet(100, 0x5A);
  EXPECT_TRUE(device_.Send(packet));
  reader.join();

  EXPECT_EQ(result, 0u);
  EXPECT_EQ(read, 100u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 100), packet);
  EXPECT_EQ(buffer[100], 0) << "bytes past the count are left as they were";
}

// What happens between the wait and the cancel decides the outcome. The system's own scheduling
// shows these moments only now and then, so the wait here plays them out: the answer or the
// failure arrives, the request has really ended, and only then does the wait report that it gave
// up.
TEST_F(OverlappedIoTest, TheOutcomeBetweenTheWaitAndTheCancelIsTheRequestsOwn) {
  const std::vector<std::uint8_t> packet(100, 0x5A);
  struct Case {
    const char* what;
    bool answer;        // the loader answers before the cancel
    bool hang_up;       // the loader goes away before the cancel
    DWORD wait_result;  // what the wait reports
    DWORD wait_error;   // the thread's last error after a failed wait
    WindowsErrorCode expected;
    DWORD expected_count;
  };
  const Case cases[] = {
      // The reply was there in time after all: losing it would desynchronise every later command.
      {"answered after a time-out", true, false, WAIT_TIMEOUT, 0, 0, 100},
      {"answered after a failed wait", true, false, WAIT_FAILED, ERROR_INVALID_HANDLE, 0, 100},
      {"unanswered after a time-out", false, false, WAIT_TIMEOUT, 0, win_error::kTimeout, 0},
      // A failed wait keeps its own code, which has a text, not the all-bits code, which has none.
      {"unanswered after a failed wait", false, false, WAIT_FAILED, ERROR_INVALID_HANDLE,
       ERROR_INVALID_HANDLE, 0},
      {"hung up after a time-out", false, true, WAIT_TIMEOUT, 0, ERROR_BROKEN_PIPE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipeDevice device;
    ScopedHandle client(device.OpenClient());
    ASSERT_TRUE(client.IsValid()) << GetLastError();

    std::vector<std::uint8_t> buffer(144, 0);
    DWORD read = 0;
    bool waited = false;
    const RequestWait wait = [&](HANDLE event, DWORD) -> DWORD {
      waited = true;
      if (c.answer) {
        EXPECT_TRUE(device.Send(packet));
      }
      if (c.hang_up) device.CloseServer();
      if (c.answer || c.hang_up) {
        EXPECT_EQ(WaitForSingleObject(event, kLongTimeoutMs), WAIT_OBJECT_0);
      }
      SetLastError(c.wait_error);
      return c.wait_result;
    };
    const WindowsErrorCode result =
        ReadWithTimeout(client.Get(), buffer.data(), 144, &read, kLongTimeoutMs, wait);

    ASSERT_TRUE(waited) << "the read did not wait";
    EXPECT_EQ(result, c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(read, c.expected_count);
      EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 100), packet);
    } else {
      EXPECT_FALSE(WindowsErrorText(result).empty()) << result;
    }
    if (c.hang_up) continue;

    // The given-up read has ended: bytes sent now go to the next read, not into the old buffer.
    const std::vector<std::uint8_t> next_packet = {0x01, 0x02, 0x03};
    ASSERT_TRUE(device.Send(next_packet));
    std::vector<std::uint8_t> next(16, 0);
    DWORD next_count = 0;
    EXPECT_EQ(ReadWithTimeout(client.Get(), next.data(), 16, &next_count, kShortTimeoutMs), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(next.begin(), next.begin() + next_count), next_packet);
  }
}

// A driver that ignores the cancel must not hold the caller without end: the call gives up after
// the cancel's grace with the time-out, and what the abandoned request does later lands in memory
// of its own, never in the caller's buffer.
TEST_F(OverlappedIoTest, ARequestWhoseCancelIsIgnoredIsLeftBehindAndTheCallReturns) {
  std::vector<std::uint8_t> buffer(16, 0xEE);
  DWORD read = 0;
  int cancels = 0;
  const RequestWait gives_up = [](HANDLE, DWORD) -> DWORD { return WAIT_TIMEOUT; };
  const RequestCancel ignored = [&](HANDLE, HANDLE) { ++cancels; };
  EXPECT_EQ(
      ReadWithTimeout(client_.Get(), buffer.data(), 16, &read, kLongTimeoutMs, gives_up, ignored),
      win_error::kTimeout);
  EXPECT_EQ(cancels, 1);

  // The abandoned read is still first in line: it takes the next bytes, and a new read waits.
  ASSERT_TRUE(device_.Send({0x01, 0x02, 0x03}));
  std::vector<std::uint8_t> next(16, 0);
  DWORD next_count = 0;
  EXPECT_EQ(ReadWithTimeout(client_.Get(), next.data(), 16, &next_count, kShortTimeoutMs),
            win_error::kTimeout);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 0xEE)) << "the abandoned read wrote here";
}

TEST_F(OverlappedIoTest, AFailureThatIsNotPendingIsTheSystemsCode) {
  device_.CloseServer();
  std::uint8_t buffer[8] = {};
  DWORD count = 0;
  const WindowsErrorCode read_result =
      ReadWithTimeout(client_.Get(), buffer, sizeof buffer, &count, kShortTimeoutMs);
  EXPECT_EQ(read_result, static_cast<WindowsErrorCode>(ERROR_BROKEN_PIPE));
  EXPECT_NE(WriteWithTimeout(client_.Get(), buffer, sizeof buffer, &count, kShortTimeoutMs), 0u);
}

}  // namespace
}  // namespace kestova
