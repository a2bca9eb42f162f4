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

// Every yes/no question has one form, "[y/N]": y or yes goes on; n, no, q, an empty line or the
// end of the input stops; an unknown answer asks again. An instruction before something moves
// (OK/Cancel) asks it; a note (OK) never waits.
TEST(TerminalPrompterTest, InstructionsAndQuestionsTakeYesOrStop) {
  const struct {
    bool can_ask;
    bool yes;
    const char* input;
    bool goes_on;
    int asked;  // how often "[y/N]" was written
  } cases[] = {
      {true, false, "y\n", true, 1},       {true, false, " YES \n", true, 1},
      {true, false, "n\n", false, 1},      {true, false, "no\n", false, 1},
      {true, false, "q\n", false, 1},      {true, false, "\n", false, 1},
      {true, false, "", false, 1},         {true, false, "maybe\nyse\ny\n", true, 3},
      {true, false, "ok\nno\n", false, 2}, {false, false, "y\n", false, 0},
      {false, true, "", true, 0},          {true, true, "n\n", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.can_ask << c.yes << c.input);
    const auto count = [](const std::string& text) {
      int found = 0;
      for (std::size_t at = text.find("[y/N]"); at != std::string::npos;
           at = text.find("[y/N]", at + 1)) {
        ++found;
      }
      return found;
    };
    std::istringstream in(c.input);
    std::ostringstream out;
    TerminalPrompter prompter(in, out, c.can_ask, c.yes);
    EXPECT_EQ(prompter.ShowMessage(L"A", L"note", Buttons::kOk, Icon::kNone), Answer::kOk);
    EXPECT_EQ(in.tellg(), 0);
    bool went_on = false;
    try {
      went_on = prompter.ShowMessage(L"A", L"load discs", Buttons::kOkCancel, Icon::kWarning) ==
                Answer::kOk;
    } catch (const PromptDeclined& declined) {
      // Only where nobody can answer.
      EXPECT_FALSE(c.can_ask);
      EXPECT_NE(std::string(declined.what()).find("give --yes"), std::string::npos);
    }
    EXPECT_EQ(went_on, c.goes_on);
    EXPECT_NE(out.str().find("A: load discs\nGo on?"), std::string::npos) << out.str();
    EXPECT_EQ(count(out.str()), c.asked);
    if (c.asked > 1) {
      EXPECT_NE(out.str().find("Answer y to go on, or n to stop."), std::string::npos);
    }

    // The console program's own questions, and a yes/no box, take the same answers.
    std::istringstream confirm_in(c.input);
    std::ostringstream confirm_out;
    TerminalPrompter confirming(confirm_in, confirm_out, c.can_ask, c.yes);
    bool confirmed = true;
    try {
      confirming.Confirm("Write?");
    } catch (const PromptDeclined&) {
      confirmed = false;
    }
    EXPECT_EQ(confirmed, c.goes_on);
    EXPECT_EQ(count(confirm_out.str()), c.asked);
    if (c.can_ask) {
      std::istringstream box_in(c.input);
      TerminalPrompter box(box_in, confirm_out, c.can_ask, c.yes);
      EXPECT_EQ(box.ShowMessage(L"A", L"Restore?", Buttons::kYesNo, Icon::kNone) == Answer::kYes,
                c.goes_on);
    }
  }
}

// A prompt on the stream that carries the progress line clears that line first.
TEST(ProgressPausesTest, PromptsClearTheProgressLine) {
  VirtualPauses inner;
  std::ostringstream err;
  std::istringstream in;
  ProgressPauses progress(inner, err);
  // Writes to the same stream as the progress line. With can_ask false the message is still
  // written but returns at once, so the empty input does not matter.
  TerminalPrompter prompter(in, err, false, true);
  // The lambda holds a reference, so progress has to outlive every message the prompter shows.
  prompter.set_before_writing([&progress] { progress.Clear(); });
  progress.SetOperation("Restoring offsets");
  // Two seconds is past the one-second threshold, so a bar is on the line when the message comes.
  progress.Pause(Pauses::Duration(2000));
  prompter.ShowMessage(L"Calibrate Picker Positions", L"Place a disc", Buttons::kRetryCancel,
                       Icon::kNone);
  const std::string text = err.str();
  const std::size_t line = text.find("Calibrate Picker Positions: Place a disc\n");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(text[line - 1], '\r');  // the bar was blanked out, the cursor back at the start
  // The search starts at the message: the bar must not be drawn again behind it.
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
  // The bar has 20 cells: 7 of 15 seconds is 7 * 20 / 15 = 9.33, shown as 9 filled and 11 empty.
  EXPECT_NE(out.str().find("[#########...........]  7 s of 15 s"), std::string::npos);
  EXPECT_NE(out.str().find("[####################]  15 s of 15 s"), std::string::npos);
  EXPECT_EQ(out.str().find('\n'), std::string::npos);  // one line, redrawn
  // The seconds count from the naming of the operation: 500 + 15000 + 500 ms make 16 s. The 15 s
  // waited before it had a name are left out.
  progress.Pause(Pauses::Duration(500));
  EXPECT_NE(out.str().find("Cleaning the printhead  16 s"), std::string::npos);
  // The clock got the whole time.
  EXPECT_EQ(inner.Now(), Pauses::Duration(31000));
  // 15000 + 500 + 15000 + 500 = 31000: redrawing the bar may neither lose nor add waiting time,
  // and the quiet wait counts as well.
  EXPECT_EQ(inner.TotalPaused(), Pauses::Duration(31000));
  progress.SetOperation("");
  EXPECT_EQ(out.str().back(), '\r');  // the line is cleared
}

TEST(OffsetsFileTest, ReadsWhatItWritesAndRefusesDamage) {
  // The offsets include a negative one and some above 127, so a sign lost or a value squeezed into
  // a signed byte would show up in the comparison.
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

  // From the fourth text on, each is a complete object with one thing wrong: format, version,
  // missing model, an offset that is a string, a fraction, an unknown position or too large. The
  // last, 4294967301, is 2^32 + 5 and would pass as a plausible 5 if cut to 32 bits.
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
    // Fresh for each text, so a reason left by an earlier one cannot satisfy the check.
    std::string what;
    EXPECT_FALSE(ParseOffsetsFile(text, &what).has_value());
    EXPECT_FALSE(what.empty());
  }
}

}  // namespace
}  // namespace kestova::testing
