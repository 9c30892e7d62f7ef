// qelboard's --set-mode: SetMode on the booted board with the bring-up's device context.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/BoardFixture.h"
#include "tools/qelboard/BootActions.h"

using board::TraceOp;
using testsupport::Access;
using testsupport::Accesses;
using testsupport::MakeBoard;

namespace {

nlohmann::json SetModeAction(board::VirtualBoard& board, const std::string& name) {
  nlohmann::json entry = {{"action", "set-mode"}, {"argument", name}};
  EXPECT_TRUE(qelboard::RunModeAction(board, qelboard::Action{"set-mode", name}, entry));
  return entry;
}

bool IsConfigPort(const Access& a) { return a.address >= 0xCF8 && a.address <= 0xCFF; }

// The context comes from the device's configuration: the revision picks the clock, BAR0 is where
// the screen is cleared, and neither the configuration nor the chip enable is done again.
TEST(ModeAction, UsesTheBringUpContextWithoutReinitialisingTheChip) {
  auto b = MakeBoard({{"chip.revision", "0x40"}});
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  size_t mark = b->trace().size();
  nlohmann::json entry = SetModeAction(*b, "1024x768x32");
  EXPECT_EQ(entry["mode"], "1024x768x32");
  EXPECT_EQ(entry["result"], true);

  auto accesses = Accesses(b->trace().since(mark));
  std::vector<Access> frameBuffer;
  for (const Access& a : accesses) {
    if (a.op == TraceOp::MemWrite && a.address >= 0x91000000 && a.address < 0x92000000) {
      frameBuffer.push_back(a);
    }
  }
  ASSERT_FALSE(frameBuffer.empty());
  EXPECT_EQ(frameBuffer.front().address, 0x91000000u);
  EXPECT_EQ(frameBuffer.back().address + frameBuffer.back().width / 8, 0x91000000u + 3145728u);

  int clockWrites = 0;
  for (size_t i = 0; i + 1 < accesses.size(); i++) {
    if (accesses[i] == Access{TraceOp::IoWrite, 8, 0x3D4, 0xC0}) {
      clockWrites++;
      EXPECT_EQ(accesses[i + 1], (Access{TraceOp::IoWrite, 8, 0x3D5, 0x40}));  // revision 0x40 clock
    }
    EXPECT_NE(accesses[i], (Access{TraceOp::IoWrite, 8, 0x3D4, 0x80})) << "chip enable again";
    EXPECT_FALSE(IsConfigPort(accesses[i]) && accesses[i].op == TraceOp::IoWrite &&
                 accesses[i].address != 0xCF8)
        << "configuration write";
  }
  EXPECT_EQ(clockWrites, 1);
}

TEST(ModeAction, UnknownNameChangesNothing) {
  auto b = MakeBoard();
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  size_t mark = b->trace().size();
  nlohmann::json entry = SetModeAction(*b, "1024x768x24");
  EXPECT_EQ(entry["result"], false);
  for (const Access& a : Accesses(b->trace().since(mark))) {
    EXPECT_TRUE(IsConfigPort(a) && (a.op == TraceOp::IoRead || a.address == 0xCF8))
        << board::TraceOpName(a.op) << " 0x" << std::hex << a.address;
  }
}

// Before the bring-up has opened the path, 10:00.0 does not answer: no mode is set.
TEST(ModeAction, NoDeviceNoMode) {
  auto b = MakeBoard();
  size_t mark = b->trace().size();
  nlohmann::json entry = SetModeAction(*b, "640x480x8");
  EXPECT_EQ(entry["device_found"], false);
  EXPECT_EQ(entry["result"], false);
  auto accesses = Accesses(b->trace().since(mark));
  EXPECT_TRUE(std::all_of(accesses.begin(), accesses.end(), IsConfigPort));
}

}  // namespace
