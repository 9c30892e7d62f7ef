/*
 * Serves PCD reads and writes by token number from one map of 64-bit values. The PPI functions
 * find the current board's database, cut the token to 32 bits and go through get or setThroughPpi,
 * so all widths share one value per token. The table's slots hold 32-bit addresses, so each
 * function's address passes through Address32.
 */
#include "board/pei/PcdDatabase.h"

#include "board/VirtualBoard.h"

namespace board {
namespace {

PcdDatabase& Database() { return VirtualBoard::current()->pcd(); }

// A narrow read keeps the low bits of the stored value: 0x1234 read through Get8 gives 0x34.
UINT8 EFIAPI Get8(UINTN token) { return static_cast<UINT8>(Database().get(static_cast<uint32_t>(token))); }
UINT16 EFIAPI Get16(UINTN token) { return static_cast<UINT16>(Database().get(static_cast<uint32_t>(token))); }
UINT32 EFIAPI Get32(UINTN token) { return static_cast<UINT32>(Database().get(static_cast<uint32_t>(token))); }
UINT64 EFIAPI Get64(UINTN token) { return Database().get(static_cast<uint32_t>(token)); }
EFI_STATUS EFIAPI Set8(UINTN token, UINT8 value) {
  Database().setThroughPpi(static_cast<uint32_t>(token), value);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Set16(UINTN token, UINT16 value) {
  Database().setThroughPpi(static_cast<uint32_t>(token), value);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Set32(UINTN token, UINT32 value) {
  Database().setThroughPpi(static_cast<uint32_t>(token), value);
  return EFI_SUCCESS;
}

}  // namespace

PcdDatabase::PcdDatabase(Arena32& arena) : ppi_(arena.make<PCD_PPI>()) {
  ppi_->Function[PCD_PPI_GET8] = Address32(reinterpret_cast<const void*>(&Get8));
  ppi_->Function[PCD_PPI_GET16] = Address32(reinterpret_cast<const void*>(&Get16));
  ppi_->Function[PCD_PPI_GET32] = Address32(reinterpret_cast<const void*>(&Get32));
  ppi_->Function[PCD_PPI_GET64] = Address32(reinterpret_cast<const void*>(&Get64));
  ppi_->Function[PCD_PPI_SET8] = Address32(reinterpret_cast<const void*>(&Set8));
  ppi_->Function[PCD_PPI_SET16] = Address32(reinterpret_cast<const void*>(&Set16));
  ppi_->Function[PCD_PPI_SET32] = Address32(reinterpret_cast<const void*>(&Set32));
}

uint64_t PcdDatabase::get(uint32_t token) const {
  // An unknown token reads as 0 and gains no entry, so values() does not grow by reading.
  auto it = values_.find(token);
  return it == values_.end() ? 0 : it->second;
}

}  // namespace board
