// qelboard explain on a small boot: the module's own helpers drive the board through its
// platform layer, the trace goes to a file, and each folding rule shows as its one line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/ChipRegisterAccess.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/BridgePath.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformServices.h"
#include "board/VirtualBoard.h"
#include "board/core/TraceCsv.h"
#include "board/core/TraceStream.h"
#include "fonts/TempDirectory.h"
#include "support/CommandRun.h"
#include "tools/qelboard/ExplainCommand.h"

namespace {

constexpr uint32_t RegisterBase = 0x92000000;  // BAR1 of the path placed for 0x91000000

class ExplainCommandTest : public qel::test::TempDirectoryTest {
 protected:
  // One of each: configuration cycles, VGA registers, the attribute flip-flop, chip-window
  // registers, a timer wait, a poll, a frame-buffer run, flash reads and a POST code.
  void SetUp() override {
    TempDirectoryTest::SetUp();
    board::VirtualBoard b;
    b.trace().setRecording(false);
    b.trace().streamTo(board::TraceStream::open(trace(), nullptr));
    EnsureAcpiTimerBase();
    ProgramVideoBridgePath();
    PortWrite8(0x3C3, 0x01);
    PortWrite8(0x3C2, 0x67);
    WriteIndexedRegister(0x3D4, 0x13, 0x28);
    PortRead8(0x3DA);
    PortWrite8(0x3C0, 0x10);
    PortWrite8(0x3C0, 0x01);
    PortRead8(0x3DA);
    PortWrite8(0x3C0, 0x10);
    PortRead8(0x3C1);
    WriteChipRegister(RegisterBase, 0x1E6E0004, 0x00000123);
    ReadChipRegister(RegisterBase, 0x1E6E2070);
    WriteChipRegister(RegisterBase, 0x80100000, 0xA5A5A5A5);
    DelayMicroseconds(10);
    for (int i = 0; i < 5; i++) ReadIndexedRegister(0x3D4, 0xD0, 0xFF);
    for (uint32_t i = 0; i < 16; i++) MemoryWrite32(0x91000000 + 4 * i, 0);
    for (uint32_t i = 0; i < 4; i++) MemoryRead32(0xFFA90000 + 4 * i);
    PortWrite8(0x80, 0x42);
    ASSERT_TRUE(b.trace().finishStream(nullptr));
  }
  std::string trace() const { return PathOf("small.csv.gz"); }

  std::string Explain(qelboard::ExplainOptions options, int expectedStatus = 0) {
    options.trace = trace();
    std::ostringstream out, err;
    EXPECT_EQ(qelboard::ExplainCommand(options, out, err), expectedStatus) << err.str();
    return out.str() + err.str();
  }
};

TEST_F(ExplainCommandTest, EachFoldingRuleShowsAsOneLine) {
  std::string text = Explain({});
  const char* lines[] = {
      "00:1F.2 [0x40] <- 0x0500",           // a configuration cycle with its irq and CF8 save folded
      "10:00.0 [0x04] <- 0x07",             // the graphics function's command register
      "MISC <- 0x67",
      "CR13 <- 0x28",                       // index and data folded
      "AR10 <- 0x01",                       // the attribute flip-flop, index then data
      "AR10 -> 0x01",
      "MC 0x04 <- 0x00000123",              // page and enable writes folded into the address
      "SC 0x70 -> ",
      "DRAM 0x80100000 <- 0xa5a5a5a5",
      "wait 10 us",
      "CRD0 -> 0xc0  (x5)",                 // a poll
      "fb 0x91000000..0x9100003c <- 0x00000000 (16 writes)",
      "flash 0xffa90000..0xffa9000c -> 0x00000000 (4 reads)",
      "port80 <- 0x42",
  };
  for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // A folded line spans the rows folded into it: page, enable and data for a chip register.
  size_t mc = text.find("MC 0x04");
  ASSERT_NE(mc, std::string::npos);
  std::string mcLine = text.substr(text.rfind('\n', mc) + 1, mc - text.rfind('\n', mc) - 1);
  size_t dots = mcLine.find("..");
  ASSERT_NE(dots, std::string::npos) << mcLine;
  EXPECT_EQ(std::stoull(mcLine.substr(dots + 2)) - std::stoull(mcLine), 2u) << mcLine;
  // Nothing that was folded is shown again on its own.
  for (const char* raw : {"port 0x0cf8", "interrupts", "CR index", "0xf004", "timer -> "}) {
    EXPECT_EQ(text.find(raw), std::string::npos) << raw << "\n" << text;
  }
}

TEST_F(ExplainCommandTest, OnlyAndRangesPickLines) {
  std::string vga = Explain({.only = "vga"});
  EXPECT_NE(vga.find("CR13 <- 0x28"), std::string::npos);
  EXPECT_EQ(vga.find("[0x"), std::string::npos);
  EXPECT_EQ(vga.find("fb "), std::string::npos);
  std::string chip = Explain({.only = "chip"});
  EXPECT_NE(chip.find("MC 0x04"), std::string::npos);
  EXPECT_EQ(chip.find("CR13"), std::string::npos);

  // A window that starts after the BARs were placed still knows them.
  std::string all = Explain({});
  size_t at = all.find("fb 0x91000000");
  ASSERT_NE(at, std::string::npos);
  uint64_t fbSeq = std::stoull(all.substr(all.rfind('\n', at) + 1));
  std::string window = Explain({.from = fbSeq, .to = fbSeq + 3});
  EXPECT_NE(window.find("fb 0x91000000..0x9100000c <- 0x00000000 (4 writes)"), std::string::npos) << window;
  EXPECT_EQ(window.find("CR13"), std::string::npos);

  EXPECT_NE(Explain({.only = "usb"}, 2).find("--only expects"), std::string::npos);
  EXPECT_NE(Explain({.from = 10, .to = 5}, 2).find("after --to"), std::string::npos);
  // Bounds no row meets are refused, not answered with nothing.
  EXPECT_NE(Explain({.from = uint64_t{1} << 40}, 2).find("--from 1099511627776 is past the trace's last row"),
            std::string::npos);
  for (const char* from : {"-1", "1e3", " 5", ""}) {
    testsupport::CommandRun run = testsupport::RunCommand(std::string(QEL_QELBOARD_PATH) + " explain " + trace() +
                                                          " --from '" + from + "'");
    EXPECT_EQ(run.status, 2) << from << ": " << run.output;
    EXPECT_NE(run.output.find("--from expects a row number"), std::string::npos) << from << ": " << run.output;
  }
}

// A trace without its end row was cut short: what it holds is shown, and the command says the
// trace is not the whole boot and fails, unless --to ended the reading before the cut.
TEST_F(ExplainCommandTest, ATraceCutShortIsShownAndSaidToBeCut) {
  std::ofstream(PathOf("cut.csv")) << board::TraceCsvHeader << "0,io_write,8,0x80,0x42\n1,io_write,8,0x80,0x43\n";
  std::ostringstream out, err;
  EXPECT_EQ(qelboard::ExplainCommand({.trace = PathOf("cut.csv")}, out, err), 2);
  EXPECT_NE(out.str().find("port80 <- 0x43"), std::string::npos) << out.str();
  EXPECT_NE(err.str().find("ends after 2 rows without its end row: the trace was cut short"), std::string::npos)
      << err.str();
  std::ostringstream upTo, upToErr;
  EXPECT_EQ(qelboard::ExplainCommand({.trace = PathOf("cut.csv"), .to = 0}, upTo, upToErr), 0) << upToErr.str();
}

}  // namespace
