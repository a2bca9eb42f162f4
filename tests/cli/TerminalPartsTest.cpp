#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/OffsetsFile.h"
#include "cli/ProgressPauses.h"
#include "cli/TerminalPrompter.h"
#include "fixtures/VirtualPauses.h"

namespace kestova::testing {
namespace {

using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;

TEST(TerminalPrompterTest, RetryCancelAsksOnlyAtATerminal) {
  std::istringstream in("x\nr\ncancel\n");
  std::ostringstream out;
  TerminalPrompter asking(in, out, /*can_ask=*/true, /*assume_yes=*/false);
  EXPECT_EQ(asking.ShowMessage(L"Calibrate Picker Positions", L"Place a disc",
                               Buttons::kRetryCancel, Icon::kNone),
            Answer::kRetry);  // "x" is asked again
  EXPECT_EQ(asking.ShowMessage(L"C", L"T", Buttons::kRetryCancel, Icon::kNone), Answer::kCancel);
  EXPECT_NE(out.str().find("Calibrate Picker Positions: Place a disc\n"), std::string::npos);
  // The end of the input is a cancel, not a loop.
  EXPECT_EQ(asking.ShowMessage(L"C", L"T", Buttons::kRetryCancel, Icon::kNone), Answer::kCancel);

  // No terminal: cancelled at once, --yes or not, and nothing is read; the answer follows the
  // question it answers.
  for (bool yes : {false, true}) {
    std::istringstream unread("r\n");
    std::ostringstream lines;
    TerminalPrompter unattended(unread, lines, /*can_ask=*/false, yes);
    EXPECT_EQ(unattended.ShowMessage(L"C", L"T", Buttons::kRetryCancel, Icon::kNone),
              Answer::kCancel);
    EXPECT_EQ(unread.tellg(), 0);
    EXPECT_EQ(lines.str(), "C: T\n[r]etry or [c]ancel? cancel (no terminal to answer)\n");
  }
}

TEST(TerminalPrompterTest, InstructionsWaitForTheOperatorOrForYes) {
  const struct {
    bool can_ask;
    bool yes;
    const char* input;
    bool goes_on;
  } cases[] = {
      {true, false, "\n", true},   {true, false, "q\n", false}, {true, false, "", false},
      {false, false, "\n", false}, {false, true, "", true},     {true, true, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.can_ask << c.yes << c.input);
    std::istringstream in(c.input);
    std::ostringstream out;
    TerminalPrompter prompter(in, out, c.can_ask, c.yes);
    // A note never waits.
    EXPECT_EQ(prompter.ShowMessage(L"A", L"note", Buttons::kOk, Icon::kNone), Answer::kOk);
    prompter.set_ok_waits_for_operator(true);
    bool went_on = false;
    try {
      went_on =
          prompter.ShowMessage(L"A", L"load discs", Buttons::kOk, Icon::kWarning) == Answer::kOk;
    } catch (const PromptDeclined&) {
    }
    EXPECT_EQ(went_on, c.goes_on);
    EXPECT_NE(out.str().find("A: load discs\n"), std::string::npos);

    std::istringstream confirm_in(c.input[0] == '\n' ? "y\n" : c.input);
    TerminalPrompter confirming(confirm_in, out, c.can_ask, c.yes);
    bool confirmed = true;
    try {
      confirming.Confirm("Write?");
    } catch (const PromptDeclined&) {
      confirmed = false;
    }
    EXPECT_EQ(confirmed, c.goes_on);
  }
}

// A prompt on the stream that carries the progress line clears that line first.
TEST(ProgressPausesTest, PromptsClearTheProgressLine) {
  VirtualPauses inner;
  std::ostringstream err;
  std::istringstream in;
  ProgressPauses progress(inner, err);
  TerminalPrompter prompter(in, err, false, true);
  prompter.set_before_writing([&progress] { progress.Clear(); });
  progress.SetOperation("Restoring offsets");
  progress.Pause(Pauses::Duration(2000));
  prompter.ShowMessage(L"Calibrate Picker Positions", L"Place a disc", Buttons::kRetryCancel,
                       Icon::kNone);
  const std::string text = err.str();
  const std::size_t line = text.find("Calibrate Picker Positions: Place a disc\n");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(text[line - 1], '\r');  // the bar was blanked out, the cursor back at the start
  EXPECT_EQ(text.find("Restoring offsets", line), std::string::npos);
}

TEST(ProgressPausesTest, LongWaitsDrawABarShortOnesOnlyAfterASecond) {
  VirtualPauses inner;
  std::ostringstream out;
  ProgressPauses progress(inner, out);
  progress.Pause(Pauses::Duration(15000));  // no operation named: quiet
  EXPECT_TRUE(out.str().empty());

  progress.SetOperation("Cleaning the printhead");
  progress.Pause(Pauses::Duration(500));
  EXPECT_TRUE(out.str().empty());  // half a second: nothing yet
  progress.Pause(Pauses::Duration(15000));
  EXPECT_NE(out.str().find("Cleaning the printhead  [....................]  0 s of 15 s"),
            std::string::npos);
  EXPECT_NE(out.str().find("[#########...........]  7 s of 15 s"), std::string::npos);
  EXPECT_NE(out.str().find("[####################]  15 s of 15 s"), std::string::npos);
  EXPECT_EQ(out.str().find('\n'), std::string::npos);  // one line, redrawn
  progress.Pause(Pauses::Duration(500));
  EXPECT_NE(out.str().find("Cleaning the printhead  16 s"), std::string::npos);
  // The clock got the whole time.
  EXPECT_EQ(inner.Now(), Pauses::Duration(31000));
  EXPECT_EQ(inner.TotalPaused(), Pauses::Duration(31000));
  progress.SetOperation("");
  EXPECT_EQ(out.str().back(), '\r');  // the line is cleared
}

TEST(OffsetsFileTest, ReadsWhatItWritesAndRefusesDamage) {
  OffsetsRecord record{"Kestova SE-3",
                       "1.07",
                       "2026-12-15T06:00:00Z",
                       {{RightBin, -3}, {Printer, 135}, {Recorder, 120}, {PickDepth, 150}}};
  std::string error;
  const auto back = ParseOffsetsFile(OffsetsToJson(record).dump(), &error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(back->model, record.model);
  EXPECT_EQ(back->firmware, record.firmware);
  EXPECT_EQ(back->time, record.time);
  EXPECT_EQ(back->offsets, record.offsets);

  const char* damaged[] = {
      "",
      "{\"format\":\"kestova-offsets\",\"version\":1,\"model\":\"M\",\"firmware\":\"1\"",
      "[1,2]",
      "{\"format\":\"other\",\"version\":1,\"model\":\"M\",\"firmware\":\"1\",\"time\":\"t\","
      "\"offsets\":{\"printer\":1}}",
      "{\"format\":\"kestova-offsets\",\"version\":2,\"model\":\"M\",\"firmware\":\"1\","
      "\"time\":\"t\",\"offsets\":{\"printer\":1}}",
      "{\"format\":\"kestova-offsets\",\"version\":1,\"firmware\":\"1\",\"time\":\"t\","
      "\"offsets\":{\"printer\":1}}",
      "{\"format\":\"kestova-offsets\",\"version\":1,\"model\":\"M\",\"firmware\":\"1\","
      "\"time\":\"t\",\"offsets\":{\"printer\":\"1\"}}",
      "{\"format\":\"kestova-offsets\",\"version\":1,\"model\":\"M\",\"firmware\":\"1\","
      "\"time\":\"t\",\"offsets\":{\"printer\":1.5}}",
      "{\"format\":\"kestova-offsets\",\"version\":1,\"model\":\"M\",\"firmware\":\"1\","
      "\"time\":\"t\",\"offsets\":{\"tray\":1}}",
      "{\"format\":\"kestova-offsets\",\"version\":1,\"model\":\"M\",\"firmware\":\"1\","
      "\"time\":\"t\",\"offsets\":{\"printer\":4294967301}}",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    std::string what;
    EXPECT_FALSE(ParseOffsetsFile(text, &what).has_value());
    EXPECT_FALSE(what.empty());
  }
}

}  // namespace
}  // namespace kestova::testing
