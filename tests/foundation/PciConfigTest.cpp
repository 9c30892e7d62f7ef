/*
 * Runs the PCI configuration access functions and the ACPI timer setup against a virtual board and
 * judges them by the port accesses in its trace. Configuration access goes through an address port
 * at 0xCF8 and a data port at 0xCFC to 0xCFF, so the tests check both the address written and the
 * data port chosen. The timer tests build on the same functions and count or forbid data writes.
 * Most tests note the trace length first, so that only the accesses of the call under test are
 * examined.
 */
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "support/BoardFixture.h"

using board::TraceOp;
using testsupport::Access;
using testsupport::Accesses;
using testsupport::MakeBoard;

namespace {

struct AddressPortCase {
  uint32_t before;
  bool interruptsEnabled;
};

class PciConfigAddressPort : public ::testing::TestWithParam<AddressPortCase> {};

// Interrupted code may have written its own address; every access must leave it and the interrupt
// flag exactly as they were.
TEST_P(PciConfigAddressPort, EveryAccessRestoresAddressPortAndInterruptState) {
  auto b = MakeBoard();
  for (int op = 0; op < 7; op++) {
    // The port and the flag are set again for each operation, so a failure to restore one is
    // reported for that operation alone.
    b->portWrite(0xCF8, 4, GetParam().before);
    b->processors().setInterruptsEnabled(GetParam().interruptsEnabled);
    PciConfigAddress acpi = PciAddress(0, 31, 2, 0x40);
    switch (op) {
      case 0: PciConfigRead8(acpi); break;
      case 1: PciConfigRead16(acpi); break;
      case 2: PciConfigRead32(acpi); break;
      case 3: PciConfigWrite8(acpi + 4, 0); break;
      case 4: PciConfigWrite16(acpi, 0x500); break;
      case 5: PciConfigWrite32(acpi, 0x501); break;
      // An AND with all ones and an OR with 0 write back the value just read, which leaves the
      // register's value alone while still doing a read and a write.
      case 6: PciConfigAndThenOr32(acpi, 0xFFFFFFFF, 0); break;
    }
    // The mask drops bits 0 and 1, which the address port does not keep. The values below have
    // them clear already, so for these it changes nothing.
    EXPECT_EQ(b->configMechanism().address(), GetParam().before & ~3u) << "operation " << op;
    EXPECT_EQ(b->processors().interruptsEnabled(), GetParam().interruptsEnabled) << "operation " << op;
  }
}

// 0x1234567C has bit 31, the enable bit, clear: an address that selects no configuration cycle
// must be restored too.
INSTANTIATE_TEST_SUITE_P(Values, PciConfigAddressPort,
                         ::testing::Values(AddressPortCase{0x00000000, true},
                                           AddressPortCase{0x00000000, false},
                                           AddressPortCase{0x8000F840, true},
                                           AddressPortCase{0x1234567C, false}));

TEST(PciConfig, DataPortFollowsTheLowAddressBits) {
  auto b = MakeBoard();
  size_t start = b->trace().size();
  PciConfigRead8(PciAddress(0, 31, 2, 0x45));
  PciConfigRead16(PciAddress(0, 31, 2, 0x42));
  std::vector<Access> ports;
  for (const Access& a : Accesses(b->trace().since(start))) {
    // Leaves just the data accesses. Offset 0x45 has low bits 1 and so uses 0xCFD; 0x42 has low
    // bits 2 and uses 0xCFE.
    if (a.address != 0xCF8) ports.push_back(a);
  }
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].address, 0xCFDu);
  EXPECT_EQ(ports[0].width, 8u);
  EXPECT_EQ(ports[1].address, 0xCFEu);
  EXPECT_EQ(ports[1].width, 16u);
  // Register bits 8-11 never reach the port; bits 0-1 neither.
  auto writes = Accesses(b->trace().since(start));
  // Despite its name the list holds reads too; entry 1 is the first address written. Device 31
  // gives 0xF800, function 2 gives 0x200, and register 0x45 is rounded down to 0x44, which with
  // the enable bit makes 0x8000FA44.
  EXPECT_EQ(writes[1], (Access{TraceOp::IoWrite, 32, 0xCF8, 0x8000FA44}));
}

TEST(PciConfig, AndThenOrWritesBackOnceUnderOneAddress) {
  auto b = MakeBoard();
  PciConfigWrite8(PciAddress(0, 31, 2, 0x44), 0x00);
  size_t start = b->trace().size();
  uint32_t value = PciConfigAndThenOr32(PciAddress(0, 28, 5, 0x04), 0xFFFFFFFF, 0x3);
  auto accesses = Accesses(b->trace().since(start));
  ASSERT_EQ(accesses.size(), 5u);
  // Device 28 gives 0xE000, function 5 gives 0x500, and the register is 4. The data read and write
  // follow with no second address between them.
  EXPECT_EQ(accesses[1], (Access{TraceOp::IoWrite, 32, 0xCF8, 0x8000E504}));
  EXPECT_EQ(accesses[2].op, TraceOp::IoRead);
  EXPECT_EQ(accesses[3], (Access{TraceOp::IoWrite, 32, 0xCFC, (accesses[2].value & 0xFFFFFFFF) | 3}));
  // The function returns the value it wrote, not the one it read.
  EXPECT_EQ(value, static_cast<uint32_t>(accesses[3].value));
}

// The class word is read first: only the board's power-management function takes the base.
TEST(AcpiTimerBase, DecodingAlreadyOnMeansTwoReadsAndNoWrite) {
  auto b = MakeBoard({{"acpi.decode", "1"}});
  size_t start = b->trace().size();
  EnsureAcpiTimerBase();
  auto accesses = Accesses(b->trace().since(start));
  int dataReads = 0, dataWrites = 0;
  for (const Access& a : accesses) {
    // Address port traffic accompanies every configuration access, so only data accesses are
    // counted.
    if (a.address == 0xCF8) continue;
    (a.op == TraceOp::IoRead ? dataReads : dataWrites)++;
  }
  EXPECT_EQ(dataReads, 2);
  EXPECT_EQ(dataWrites, 0);
}

// On a chipset whose 00:1F.2 is a SATA controller (QEMU's q35) nothing is written to it: its
// registers 0x40 and 0x44 are not an ACPI base. Before, they took 0x500 and bit 7.
TEST(AcpiTimerBase, AFunctionOfAnotherClassIsLeftUntouched) {
  auto b = MakeBoard({{"acpi.function", "sata"}});
  size_t start = b->trace().size();
  EXPECT_FALSE(EnsureAcpiTimerBase());
  for (const Access& a : Accesses(b->trace().since(start))) {
    // Writes to 0xCF8 are allowed, because even a read has to select its register.
    EXPECT_FALSE(a.op == TraceOp::IoWrite && a.address >= 0xCFC) << "a configuration write";
  }
  // These reads go to the board's model directly and do not depend on the module's own access
  // functions.
  EXPECT_EQ(b->pci().configRead(0, 31, 2, 0x40, 4), 0u);
  EXPECT_EQ(b->pci().configRead(0, 31, 2, 0x44, 4), 0u);
  EXPECT_EQ(b->portRead(ACPI_TIMER_PORT, 4), 0xFFFFFFFFu);
}

TEST(AcpiTimerBase, DecodingOffProgramsBase500AndEnables) {
  auto b = MakeBoard({{"acpi.decode", "0"}});
  EXPECT_FALSE(b->acpi().decoding());
  // All ones means that nothing answers at the timer port yet, which shows that the call below is
  // what turns decoding on.
  EXPECT_EQ(b->portRead(ACPI_TIMER_PORT, 4), 0xFFFFFFFFu);
  EnsureAcpiTimerBase();
  EXPECT_TRUE(b->acpi().decoding());
  EXPECT_EQ(b->acpi().ioBase(), 0x500);
  // The timer counts in 24 bits, so a clear top byte tells a real count from the all ones of an
  // unclaimed port.
  EXPECT_EQ(b->portRead(ACPI_TIMER_PORT, 4) & 0xFF000000u, 0u);
}

}  // namespace
