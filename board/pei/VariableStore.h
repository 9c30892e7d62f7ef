/*
 * Declares a variable store that keeps bytes and attributes in one map, under a string key made
 * from name and GUID, and offers the board direct access beside the PPI meant for modules.
 */
#pragma once
// Non-volatile variables behind EFI_PEI_READ_ONLY_VARIABLE2_PPI.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiPpis.h"
#include "board/core/Arena32.h"

namespace board {

class VariableStore {
 public:
  explicit VariableStore(Arena32& arena);
  EFI_PEI_READ_ONLY_VARIABLE2_PPI* ppi() const { return ppi_; }
  void put(const std::u16string& name, const EFI_GUID& guid, std::vector<uint8_t> data,
           uint32_t attributes = 0x7);
  void remove(const std::u16string& name, const EFI_GUID& guid);
  std::vector<uint8_t>* find(const std::u16string& name, const EFI_GUID& guid);
  // When set, every read fails with this status (a broken store).
  void setFailure(EFI_STATUS status) { failure_ = status; }
  EFI_STATUS get(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size,
                 void* data);

 private:
  struct Variable {
    std::vector<uint8_t> data;
    uint32_t attributes;
  };
  // The name must count as well as the GUID: Setup and IntelSetup share one GUID.
  static std::string key(const std::u16string& name, const EFI_GUID& guid);
  EFI_PEI_READ_ONLY_VARIABLE2_PPI* ppi_;
  // A std::map keeps an entry's address while others come and go.
  std::map<std::string, Variable> variables_;
  // EFI_SUCCESS means that no failure is forced.
  EFI_STATUS failure_ = EFI_SUCCESS;
};

}  // namespace board
