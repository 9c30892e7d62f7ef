#include <gtest/gtest.h>

#include <cstring>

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

// A pointer table whose slot 2 leads to a service that records what it was asked.
uint32_t InstallCapturingService(board::VirtualBoard& b) {
  auto* table = static_cast<PlatformPointerTable*>(b.arena().allocate(sizeof(PlatformPointerTable)));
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

TEST(PciExpressRegister, BoardServiceMapsToMemoryMappedConfiguration) {
  auto b = MakeBoard();
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  uint32_t address = PciExpressRegisterAddress(0, 0, 31, 2, 0x40);
  EXPECT_EQ(address, 0xE00FA040u);
  // The ECAM alias reaches the same register as the port mechanism.
  EXPECT_EQ(MemoryRead16(address), PciConfigRead16(PciAddress(0, 31, 2, 0x40)));
}

}  // namespace
