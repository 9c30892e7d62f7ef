// The bring-up log: lines the module's own formatter builds, reported as debug codes with ASCII
// string data through the PEI services as this module, costing no device access and showing no
// checkpoint; and the lines a default boot says, in order.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/DebugLog.h"
#include "board/pei/PeiFoundation.h"
#include "support/BoardFixture.h"

#if QEL_LOG_LEVEL > 0

namespace {

const std::string ModuleGuid = "6CEC4D73-B2D6-496E-9C0E-4784AFBF3C1A";
const std::string StringDataGuid = "92D11080-496F-4D95-BE7E-037488382B0A";

// Keeps the reports in the order they were made and drops status codes that are not log lines. The
// text is dereferenced unchecked, so this relies on IsLogLine accepting a report only when it
// carries text.
std::vector<std::string> LogOf(board::VirtualBoard& b) {
  std::vector<std::string> lines;
  for (const auto& r : b.pei().statusCodeReports().reports()) {
    if (board::IsLogLine(r)) lines.push_back(*r.text);
  }
  return lines;
}

TEST(BringUpLog, FormatsItsLineAndReportsItWithoutTouchingADevice) {
  // Each case builds one line through the chained calls and names the whole text it must give. For
  // the configuration addresses the bus starts at bit 20, the device at bit 15 and the function at
  // bit 12: 0x000E5000 gives device 0x1C and function 5, hence 00:1C.5.
  struct Case {
    const char* name;
    std::function<void(LogLine&)> build;
    std::string expected;
  } cases[] = {
      {"fixed-width hexadecimal", [](LogLine& l) { l.Hex(0x1A03, 4).Text(" ").Hex(0xF, 2).Text(" ").Hex(0xDEADBEEF, 8); },
       "1A03 0F DEADBEEF"},
      {"high digits beyond the width are cut", [](LogLine& l) { l.Hex(0x123, 2); }, "23"},
      {"a width of 0 or above 8 is 8", [](LogLine& l) { l.Hex(5, 0).Text(" ").Hex(5, 9); }, "00000005 00000005"},
      {"decimal", [](LogLine& l) { l.Dec(0).Text(" ").Dec(100).Text(" ").Dec(4294967295u); }, "0 100 4294967295"},
      {"configuration addresses", [](LogLine& l) { l.Pci(0x000E5000).Text(" ").Pci(0x01000000).Text(" ").Pci(0x0FFFF000); },
       "00:1C.5 10:00.0 FF:1F.7"},
      {"the status code a line goes with", [](LogLine& l) { l.Text("x").Code(0x80000002, 0x01030006); },
       "x (error 80000002/01030006)"},
      {"no text", [](LogLine& l) { l.Text(nullptr); }, ""},
      {"a line longer than the buffer is cut, terminated",
       [](LogLine& l) { l.Text(std::string(200, 'a').c_str()).Dec(7); }, std::string(LOG_LINE_CAPACITY - 1, 'a')},
  };
  auto b = testsupport::MakeBoard();
  // The boot must come first, because it registers the checkpoint listener. Without a listener the
  // checks below that no checkpoint appears would pass for nothing.
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  ASSERT_EQ(b->statusCodes().callbacks(), 1u) << "the module's checkpoint listener hears every line";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emit takes no board argument, so this board has to be the current one for the line to land
    // in its reports.
    b->makeCurrent();
    // The counts are taken before the line is built, so the comparisons below cover the formatting
    // as well as the report.
    size_t accesses = b->trace().size();
    size_t checkpoints = b->checkpointRegister().bytes().size();
    size_t port80 = b->port80().bytes().size();
    LogLine line;
    c.build(line);
    line.Emit();
    EXPECT_EQ(b->trace().size(), accesses) << "no device access";
    EXPECT_EQ(b->checkpointRegister().bytes().size(), checkpoints);
    EXPECT_EQ(b->port80().bytes().size(), port80);
    // The newest report is taken as this case's line. If Emit had reported nothing, the previous
    // text would still stand here and the text check would fail, since neighbouring cases expect
    // different texts. Keep that so when adding a case.
    const board::StatusCodeReport& r = b->pei().statusCodeReports().reports().back();
    EXPECT_EQ(r.type, 3u) << "EFI_DEBUG_CODE";
    EXPECT_EQ(r.value, 0x03030000u) << "software, PEI module, unspecified";
    EXPECT_EQ(r.instance, 0u);
    // Both pointers are dereferenced next, so a missing one has to end the test here.
    ASSERT_TRUE(r.caller && r.dataType);
    EXPECT_EQ(board::GuidToString(*r.caller), ModuleGuid);
    EXPECT_EQ(board::GuidToString(*r.dataType), StringDataGuid);
    EXPECT_EQ(r.text, c.expected);
    EXPECT_EQ(r.checkpoint, std::nullopt);
  }
}

// The form every call site uses: one format, its values in order.
TEST(BringUpLog, FormatTakesEachDirectiveInOrder) {
  auto b = testsupport::MakeBoard();
  // A digit directive is hexadecimal of that width, so %2 turns 0x0F into 0F. %e takes two values,
  // the status type and the code, and brings its own leading space and brackets. A % with nothing
  // after it is printed as it is.
  struct Case {
    const char* format;
    std::vector<LogValue> values;
    std::string expected;
  } cases[] = {
      {"video: device %4:%4 at %p", {0x1A03u, 0x2000u, 0x01000000u}, "video: device 1A03:2000 at 10:00.0"},
      {"%s found no passing setting%e", {"data-delay sweep", 0x80000002u, 0x01030005u},
       "data-delay sweep found no passing setting (error 80000002/01030005)"},
      {"%d strips, %2-%8", {48u, 0x0Fu, 0x91000000u}, "48 strips, 0F-91000000"},
      {"100%% and a lone % at the end %", {}, "100% and a lone % at the end %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    b->makeCurrent();
    std::vector<LogValue> values = c.values;
    // LogFormat gets a bare pointer and no count, so a default value closes the array. It also
    // gives the case without values an element to point at.
    values.push_back(LogValue());
    LogFormat(c.format, values.data());
    EXPECT_EQ(b->pei().statusCodeReports().reports().back().text, c.expected);
  }
}

#if QEL_LOG_LEVEL == LOG_PROGRESS  // detail adds lines between these
TEST(BringUpLog, DefaultBootSaysEachStepInOrder) {
  auto b = testsupport::MakeBoard();
  // Only the log and the two checkpoint outputs are examined here, so the boot's device accesses
  // need not be recorded.
  b->trace().setRecording(false);
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  // The numbers depend on each other: 1024 pixels of 4 bytes make the pitch of 4096, and 4096
  // times 768 lines is the size 00300000. A change of mode changes several of these lines
  // together.
  const std::vector<std::string> expected = {
      "pci: root port 00:1C.5 opened for buses 0F-10",
      "video: device 1A03:2000 at 10:00.0",
      "video: BAR0 frame buffer 91000000, BAR1 registers 92000000, BAR2 I/O D000",
      "chip: revision 41, memory class 40",
      "memory: warm, already running",
      "mode: 1024x768x32 set, pitch 4096 bytes",
      "handoff: graphics HOBs, base 91000000, size 00300000, 1024x768, 1024 pixels per line",
      "console: text console PPI installed",
      "boot screen: logo on, line on, ZIVAR on, DAZAR on, attribute F0",
      "logo: shown, 48 strips",
      "checkpoints: listener registered",
  };
  EXPECT_EQ(LogOf(*b), expected);
  EXPECT_TRUE(b->checkpointRegister().bytes().empty()) << "no line showed a checkpoint";
  EXPECT_TRUE(b->port80().bytes().empty());
}
#endif

}  // namespace

#endif
