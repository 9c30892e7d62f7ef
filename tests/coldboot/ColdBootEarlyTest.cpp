// Revisions 0x0F and 0x10 booted cold on the modelled controller, with and without a memory that
// needs its delay calibrated.
#include <gtest/gtest.h>

#include "coldboot/ColdBootSupport.h"

using namespace coldboot;
namespace mc = board::mc;
namespace sc = board::sc;

namespace {

struct EarlyCase {
  const char* revision;
  bool calibration;
};

class ColdBootEarly : public ::testing::TestWithParam<EarlyCase> {};

TEST_P(ColdBootEarly, StartsCalibratesAndShowsTheWarmPicture) {
  const EarlyCase& c = GetParam();
  // The std::string makes this compare text; two char pointers would compare addresses.
  const bool below10 = std::string(c.revision) == "0x0F";
  // The handshake register's other bits must survive the read-modify-write.
  const uint32_t before = 0x00A50005;
  Boot boot = BootWith({{"chip.revision", c.revision},
                        {"chip.memory_running", "0"},
                        {"chip.early_calibration", c.calibration ? "1" : "0"}},
                       [&](board::GraphicsChip& chip) {
                         // BootWith runs this after building the board and before booting it, so
                         // the module finds the value already in place. Revision 0x0F keeps its
                         // handshake in the memory controller, 0x10 in system control, and the
                         // read after the boot must pick the same block.
                         if (below10) {
                           chip.memoryController().block().preset(mc::EarlyHandshake, before);
                         } else {
                           chip.systemControl().block().preset(sc::Handshake, before);
                         }
                       });
  EXPECT_TRUE(boot.mc().trained());
  EXPECT_EQ(boot.gaveUp(), "");
  uint32_t handshake = below10 ? boot.mcRegister(mc::EarlyHandshake) : boot.scRegister(sc::Handshake);
  // 0x00A50005 with 0xC0 set is 0x00A500C5. CRD0 below must show the low byte of that, 0xC5, for
  // both revisions.
  EXPECT_EQ(handshake, before | 0xC0);
  EXPECT_EQ(boot.chip->crtc(0xD0), 0xC5);
  if (c.calibration) {
    // The default eye's lanes pass 25-56 solidly (24 is a soft edge): 25 + 31 x 7 / 16 = 38.
    EXPECT_EQ(boot.mcRegister(mc::PhyControl), 0x5061u);
    // The division drops its remainder: 217 / 16 is 13, and 25 + 13 = 38, which is 0x26, held once
    // in each of the four bytes.
    EXPECT_EQ(boot.mcRegister(mc::DelayWord), 0x26262626u);
  } else {
    EXPECT_EQ(boot.mcRegister(mc::PhyControl), 0x4A21u);
    EXPECT_EQ(boot.mcRegister(mc::DelayWord), 0u) << "no calibration writes no delay";
    EXPECT_TRUE(boot.mc().engine().runs().empty());
  }
  EXPECT_TRUE(boot.chip->unmodelled().entries().empty());
  EXPECT_TRUE(SamePicture(boot.screen(), WarmScreen(c.revision)));
}

INSTANTIATE_TEST_SUITE_P(Revisions, ColdBootEarly,
                         ::testing::Values(EarlyCase{"0x0F", false}, EarlyCase{"0x0F", true},
                                           EarlyCase{"0x10", false}, EarlyCase{"0x10", true}),
                         [](const auto& info) {
                           // Adding 2 to the pointer skips the "0x", giving names such as
                           // Revision0FCalibrated; the brackets keep it pointer arithmetic instead
                           // of an addition to the string.
                           return std::string("Revision") + (info.param.revision + 2) +
                                  (info.param.calibration ? "Calibrated" : "Plain");
                         });

}  // namespace
