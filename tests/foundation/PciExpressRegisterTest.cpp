#include <gtest/gtest.h>

#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformPointerTable.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformServices.h"
#include "support/BoardFixture.h"

using testsupport::MakeBoard;

namespace {

RegisterAddressRequest lastRequest;
UINT32 EFIAPI CaptureRequest(RegisterAddressRequest* request) {
  lastRequest = *request;
  return 0xE1234000u;
}

// A pointer-table HOB (or, with another name, a HOB shaped like one) whose slot 2 leads to a
// service that records what it was asked; MM7 points at its data.
uint32_t InstallCapturingService(board::VirtualBoard& b, const EFI_GUID& name = PlatformPointerTableGuid) {
  void* hob = nullptr;
  EXPECT_EQ(b.pei().createHob(EFI_HOB_TYPE_GUID_EXTENSION, POINTER_TABLE_HOB_LENGTH, &hob), EFI_SUCCESS);
  static_cast<EFI_HOB_GUID_TYPE*>(hob)->Name = name;
  auto* table = reinterpret_cast<PlatformPointerTable*>(static_cast<EFI_HOB_GUID_TYPE*>(hob) + 1);
  auto* object = static_cast<uint8_t*>(b.arena().allocate(0x260));
  auto* functions = static_cast<uint32_t*>(b.arena().allocate(16));
  functions[REGISTER_ACCESS_ADDRESS_ENTRY] =
      board::Address32(reinterpret_cast<const void*>(&CaptureRequest));
  uint32_t functionTable = board::Address32(functions);
  std::memcpy(object + REGISTER_ACCESS_OBJECT_TABLE_OFFSET, &functionTable, 4);
  table->Slot[POINTER_TABLE_REGISTER_ACCESS_SLOT] = board::Address32(object);
  b.processors().setMm7(0, board::Address32(table));
  return board::Address32(table);
}

TEST(PciExpressRegister, RequestCarriesTheEncodedRegister) {
  auto b = MakeBoard();
  InstallCapturingService(*b);
  EXPECT_EQ(PciExpressRegisterAddress(0, 0x1F, 0x1D, 1, 0x10C), 0xE1234000u);
  EXPECT_EQ(lastRequest.Address, 0x01FE910Cu);
  EXPECT_EQ(lastRequest.Segment, 0u);
  EXPECT_EQ(lastRequest.Kind, 0x200u);
  EXPECT_EQ(lastRequest.Reserved, 0u);
}

TEST(PciExpressRegister, NoTableOrEmptySlotGivesZeroWithoutACall) {
  auto b = MakeBoard({{"pointer_table", "absent"}});
  b->processors().setMm7(0, 0);
  EXPECT_EQ(PciExpressRegisterAddress(0, 0, 0, 0, 0x108), 0u);
  uint32_t table = InstallCapturingService(*b);
  reinterpret_cast<PlatformPointerTable*>(static_cast<uintptr_t>(table))
      ->Slot[POINTER_TABLE_REGISTER_ACCESS_SLOT] = 0;
  lastRequest = {};
  EXPECT_EQ(PciExpressRegisterAddress(0, 0, 0, 0, 0x108), 0u);
  EXPECT_EQ(lastRequest.Kind, 0u);
}

// MM7 is followed only to a table that the HOB list still holds under its name. After memory
// discovery a register nobody reloaded names the table's old copy, whose memory is gone on real
// hardware; here the remains stay readable and still lead to a service, which must not be called.
TEST(PciExpressRegister, TableOutsideTheHobListOrUnderAnotherNameGivesZeroWithoutACall) {
  constexpr EFI_GUID OtherName = {0x2F0C8E11, 0x5B7A, 0x4D3C, {0x9E, 0x04, 0x61, 0xA8, 0x3B, 0x72, 0xC5, 0x19}};
  struct Case {
    const char* what;
    bool moved;
    const EFI_GUID* name;
  } cases[] = {{"the old copy after the HOB list moved", true, &PlatformPointerTableGuid},
               {"a HOB of another name", false, &OtherName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = MakeBoard({{"pointer_table", "absent"}});
    uint32_t table = InstallCapturingService(*b, *c.name);
    if (c.moved) {
      // A copy that lies where no HOB is: what an MM7 that nobody reloaded names.
      auto* stale = static_cast<uint8_t*>(b->arena().allocate(sizeof(PlatformPointerTable)));
      std::memcpy(stale, reinterpret_cast<const void*>(static_cast<uintptr_t>(table)),
                  sizeof(PlatformPointerTable));
      b->processors().setMm7(0, board::Address32(stale));
    }
    lastRequest = {};
    EXPECT_EQ(PciExpressRegisterAddress(0, 0, 31, 2, 0x108), 0u);
    EXPECT_EQ(lastRequest.Kind, 0u) << "the service was called";
  }
}

// A HOB list may hold more than one table of the name (a copy made before another); MM7 may name
// any of them, not only the first.
TEST(PciExpressRegister, ATableBehindAnotherOfTheSameNameIsFollowed) {
  auto b = MakeBoard({{"pointer_table", "absent"}});
  InstallCapturingService(*b);
  InstallCapturingService(*b);  // MM7 now names the second
  lastRequest = {};
  EXPECT_EQ(PciExpressRegisterAddress(0, 0, 31, 2, 0x108), 0xE1234000u);
  EXPECT_NE(lastRequest.Kind, 0u);
}

TEST(PciExpressRegister, BoardServiceMapsToMemoryMappedConfiguration) {
  auto b = MakeBoard();
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  uint32_t address = PciExpressRegisterAddress(0, 0, 31, 2, 0x40);
  EXPECT_EQ(address, 0xE00FA040u);
  // The ECAM alias reaches the same register as the port mechanism.
  EXPECT_EQ(MemoryRead16(address), PciConfigRead16(PciAddress(0, 31, 2, 0x40)));
}

}  // namespace
