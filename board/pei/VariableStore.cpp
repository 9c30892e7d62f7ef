/*
 * Stores variables in a map and serves reads of them through a PPI made in the arena. A read
 * passes from the PPI's GetVariable to the current board's store, where get checks the arguments,
 * then the forced failure, then looks the variable up. Writers and readers build the same key from
 * GUID and name, so both reach the same entry.
 */
#include "board/pei/VariableStore.h"

#include <cstring>

#include "board/VirtualBoard.h"
#include "board/pei/PeiFoundation.h"

namespace board {
namespace {

EFI_STATUS EFIAPI GetVariable(const EFI_PEI_READ_ONLY_VARIABLE2_PPI*, const CHAR16* name,
                              const EFI_GUID* guid, UINT32* attributes, UINTN* size, void* data) {
  return VirtualBoard::current()->variables().get(name, guid, attributes, size, data);
}

EFI_STATUS EFIAPI NextVariableName(const EFI_PEI_READ_ONLY_VARIABLE2_PPI*, UINTN*, CHAR16*,
                                   EFI_GUID*) {
  return EFI_UNSUPPORTED;
}

}  // namespace

VariableStore::VariableStore(Arena32& arena)
    : ppi_(arena.make<EFI_PEI_READ_ONLY_VARIABLE2_PPI>()) {
  ppi_->GetVariable = GetVariable;
  ppi_->NextVariableName = NextVariableName;
}

std::string VariableStore::key(const std::u16string& name, const EFI_GUID& guid) {
  std::string k = GuidToString(guid) + ":";
  // Every bit of every character names the variable: names that differ only above ASCII are
  // other variables.
  for (char16_t c : name) {
    // Low byte first, so "A" adds the bytes 0x41 0x00; the zero is kept, as std::string carries
    // its length.
    k += static_cast<char>(c & 0xFF);
    k += static_cast<char>(c >> 8);
  }
  return k;
}

void VariableStore::put(const std::u16string& name, const EFI_GUID& guid, std::vector<uint8_t> data,
                        uint32_t attributes) {
  variables_[key(name, guid)] = Variable{std::move(data), attributes};
}

void VariableStore::remove(const std::u16string& name, const EFI_GUID& guid) {
  variables_.erase(key(name, guid));
}

std::vector<uint8_t>* VariableStore::find(const std::u16string& name, const EFI_GUID& guid) {
  auto it = variables_.find(key(name, guid));
  // The pointer stays good while other variables come and go, since map entries do not move;
  // removing this variable ends it.
  return it == variables_.end() ? nullptr : &it->second.data;
}

EFI_STATUS VariableStore::get(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                              UINTN* size, void* data) {
  if (!name || !guid || !size) return EFI_INVALID_PARAMETER;
  // Comes before the lookup, so a broken store hides even whether the variable exists.
  if (failure_ != EFI_SUCCESS) return failure_;
  std::u16string wanted;
  // The bound ends the scan of a name without a terminator after 1024 characters.
  for (const CHAR16* c = name; *c != 0 && wanted.size() < 1024; c++) wanted += *c;
  auto it = variables_.find(key(wanted, *guid));
  if (it == variables_.end()) return EFI_NOT_FOUND;
  const Variable& v = it->second;
  // With 10 bytes stored and *size 4, the caller gets *size 10 and neither data nor attributes is
  // written. Data may be null here, so a call with size 0 can ask for the length.
  if (*size < v.data.size()) {
    *size = v.data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!data && !v.data.empty()) return EFI_INVALID_PARAMETER;
  if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
  *size = v.data.size();
  if (attributes) *attributes = v.attributes;
  return EFI_SUCCESS;
}

}  // namespace board
