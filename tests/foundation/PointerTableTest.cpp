/*
 * Follows the platform pointer table through its life: adopted or created at startup, named by
 * MM7, then moved with the HOB list when memory is discovered. The helpers find the table in the
 * HOB list and plant relocation words in it. Pointers taken before discoverMemory name the old
 * copy, so tests look the table up again afterwards. Many tests put a recognisable value in MM7
 * first, to tell a register that was written from one left alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformPointerTable.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PointerTable.h"
#include "support/BoardFixture.h"

using testsupport::MakeBoard;

namespace {

// Returns the matches in list order, and returns them all so that callers can also detect a
// duplicate table. The type is checked before the name because other HOB types hold different data
// where the GUID would be.
std::vector<EFI_HOB_GUID_TYPE*> TableHobs(board::VirtualBoard& b) {
  std::vector<EFI_HOB_GUID_TYPE*> found;
  for (EFI_HOB_GENERIC_HEADER* h : b.pei().hobs()) {
    auto* g = reinterpret_cast<EFI_HOB_GUID_TYPE*>(h);
    if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
        std::memcmp(&g->Name, &PlatformPointerTableGuid, 16) == 0) {
      found.push_back(g);
    }
  }
  return found;
}

// The data of a GUID HOB starts right behind its header and name, which is where hob + 1 points.
PlatformPointerTable* TableOf(EFI_HOB_GUID_TYPE* hob) {
  return reinterpret_cast<PlatformPointerTable*>(hob + 1);
}

// The relocation word of a slot lies POINTER_TABLE_RELOCATION_STEP times the slot number into the
// area. Copying bytes avoids any demand on its alignment.
void SetRelocation(PlatformPointerTable* t, unsigned slot, uint32_t word) {
  std::memcpy(&t->RelocationArea[POINTER_TABLE_RELOCATION_STEP * slot], &word, 4);
}

TEST(PointerTable, ExistingTableIsAdoptedWithoutNotification) {
  auto b = MakeBoard({{"pointer_table", "present"}, {"cpu.aps", "0"}});
  auto before = TableHobs(*b);
  ASSERT_EQ(before.size(), 1u);
  // MM7 is cleared so that the last check proves startup loaded it, not the board's setup.
  b->processors().setMm7(0, 0);
  size_t notifications = b->pei().notificationCount();
  EXPECT_EQ(PointerTableStartup(), EFI_SUCCESS);
  EXPECT_EQ(TableHobs(*b).size(), 1u);
  EXPECT_EQ(b->pei().notificationCount(), notifications);
  EXPECT_EQ(b->processors().mm7(0), board::Address32(before[0] + 1));
}

TEST(PointerTable, CreatedTableIsZeroedAndRegistersForMemory) {
  auto b = MakeBoard({{"pointer_table", "absent"}});
  size_t notifications = b->pei().notificationCount();
  EXPECT_EQ(PointerTableStartup(), EFI_SUCCESS);
  auto hobs = TableHobs(*b);
  ASSERT_EQ(hobs.size(), 1u);
  EXPECT_EQ(hobs[0]->Header.HobLength, 0x120);
  PlatformPointerTable zero{};
  EXPECT_EQ(std::memcmp(TableOf(hobs[0]), &zero, sizeof zero), 0);
  // The one extra notification is what lets the new table be relocated later; an adopted table
  // adds none, since its owner moves it.
  EXPECT_EQ(b->pei().notificationCount(), notifications + 1);
  EXPECT_EQ(b->processors().mm7(0), board::Address32(TableOf(hobs[0])));
}

// 64 bytes cannot hold the 0x120-byte (288) HOB, so creation fails, and MM7 must not be pointed at
// a table that does not exist.
TEST(PointerTable, FullHobSpaceLeavesMm7Alone) {
  auto b = MakeBoard({{"pointer_table", "absent"}, {"pei.hob_space", "64"}});
  b->processors().setMm7(0, 0x1234);
  EXPECT_EQ(PointerTableStartup(), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(b->processors().mm7(0), 0x1234u);
}

// After memory discovery the table is found at its new address; slots that held something take
// their relocation word, even a word of 0, and empty slots stay empty.
TEST(PointerTable, RelocationMovesFilledSlotsOnly) {
  auto b = MakeBoard({{"pointer_table", "absent"}, {"ppi.mp", "present"}});
  ASSERT_EQ(b->runEntryPoint(), EFI_SUCCESS);
  PlatformPointerTable* t = TableOf(TableHobs(*b)[0]);
  t->Slot[1] = 0x11111111;
  SetRelocation(t, 1, 0x22222222);
  t->Slot[5] = 0x55555555;
  SetRelocation(t, 5, 0);
  SetRelocation(t, 7, 0x77777777);  // slot 7 stays empty
  t->Slot[12] = 0xCCCC;
  SetRelocation(t, 12, 0xDDDD);
  b->discoverMemory();
  auto moved = TableHobs(*b);
  ASSERT_EQ(moved.size(), 1u);
  PlatformPointerTable* n = TableOf(moved[0]);
  // A different address shows that the checks below read the moved table and not the one filled
  // above.
  EXPECT_NE(n, t);
  EXPECT_EQ(n->Slot[1], 0x22222222u);
  EXPECT_EQ(n->Slot[5], 0u);
  EXPECT_EQ(n->Slot[7], 0u);
  EXPECT_EQ(n->Slot[12], 0xDDDDu);
  for (unsigned cpu = 0; cpu < b->processors().count(); cpu++) {
    EXPECT_EQ(b->processors().mm7(cpu), board::Address32(n)) << "processor " << cpu;
  }
}

TEST(PointerTable, LateMpServicesReceiveTheTableWhenInstalled) {
  auto b = MakeBoard({{"pointer_table", "absent"}, {"ppi.mp", "late"}});
  ASSERT_EQ(b->runEntryPoint(), EFI_SUCCESS);
  b->discoverMemory();
  uint64_t table = b->processors().mm7(0);
  // With no MP services yet, only processor 0 can be reloaded; the others get the table from
  // installMpServices, without another memory discovery.
  for (unsigned ap = 1; ap < b->processors().count(); ap++) EXPECT_EQ(b->processors().mm7(ap), 0u);
  b->installMpServices();
  for (unsigned ap = 1; ap < b->processors().count(); ap++) EXPECT_EQ(b->processors().mm7(ap), table);
}

TEST(PointerTable, RelocationWithoutTableIsRefusedAndLeavesMm7) {
  auto b = MakeBoard({{"pointer_table", "absent"}});
  b->processors().setMm7(0, 0xABCD);
  EXPECT_EQ(RelocatePointerTable(nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(b->processors().mm7(0), 0xABCDu);
}

// The earlier module that left the table moves it with the HOB list, as this module moves its own:
// MM7 of every processor names the table in permanent memory and slot 2 its relocated service,
// which still maps registers.
TEST(PointerTable, AdoptedTableMovesWithItsOwnerAfterMemoryDiscovery) {
  auto b = MakeBoard({{"pointer_table", "present"}, {"pei.memory_discovered", "1"}});
  // Taken before boot, so that the relocated address can be compared with the original one below.
  uint32_t object = b->registerAccess().objectAddress();
  b->boot();
  auto hobs = TableHobs(*b);
  ASSERT_EQ(hobs.size(), 1u);
  PlatformPointerTable* t = TableOf(hobs[0]);
  for (unsigned cpu = 0; cpu < b->processors().count(); cpu++) {
    EXPECT_EQ(b->processors().mm7(cpu), board::Address32(t)) << "processor " << cpu;
  }
  uint32_t relocated = 0;
  std::memcpy(&relocated, &t->RelocationArea[POINTER_TABLE_RELOCATION_STEP * POINTER_TABLE_REGISTER_ACCESS_SLOT], 4);
  EXPECT_EQ(t->Slot[POINTER_TABLE_REGISTER_ACCESS_SLOT], relocated);
  EXPECT_NE(relocated, object);
  // The address is 0xE0000000 plus bus 0x1F << 20, device 0x1D << 15, function 1 << 12 and
  // register 0x108, which gives 0xE1FE9108.
  EXPECT_EQ(PciExpressRegisterAddress(0, 0x1F, 0x1D, 1, 0x108), 0xE1FE9108u);
}

TEST(PointerTable, BootWithFilledSlotRelocatesTheRegisterService) {
  auto b = MakeBoard({{"pointer_table", "absent"}, {"pei.memory_discovered", "1"}});
  b->boot();
  PlatformPointerTable* t = TableOf(TableHobs(*b)[0]);
  // The slot must be filled and must differ from the original object's address; either check alone
  // would accept an empty or an unmoved slot.
  EXPECT_NE(t->Slot[POINTER_TABLE_REGISTER_ACCESS_SLOT], 0u);
  EXPECT_NE(t->Slot[POINTER_TABLE_REGISTER_ACCESS_SLOT], b->registerAccess().objectAddress());
}

}  // namespace

namespace {

// A module that scribbles over a HOB header must not take the board's own walk (the report's)
// outside the HOB space.
TEST(HobList, WalkStaysInsideTheSpaceWhateverTheHeadersSay) {
  auto b = MakeBoard({{"pointer_table", "present"}});
  auto hobs = b->pei().hobs();
  ASSERT_EQ(hobs.size(), 2u);  // the hand-off table and the pointer table
  // 0xFFF8 is a multiple of 8, so only its reach past the space is wrong; 4 is shorter than the
  // 8-byte generic header itself. In both cases the walk stops before the damaged HOB and still
  // returns the hand-off table.
  hobs[1]->HobLength = 0xFFF8;
  EXPECT_EQ(b->pei().hobs().size(), 1u);
  hobs[1]->HobLength = 4;
  EXPECT_EQ(b->pei().hobs().size(), 1u);
}

}  // namespace
