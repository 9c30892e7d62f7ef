/*
 * Turns each reported status code into a record that holds copies, so nothing kept points into the
 * caller's memory. record() gathers the caller's GUID, the data type's GUID and the text through
 * the static readers, which fetch the bytes with ReadOwnMemory, so a bad address gives an empty
 * optional instead of a fault. The finished record goes to the observer first and then, while
 * there is room, into the kept list.
 */
#include "board/pei/StatusCodeReports.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiStatusCode.h"

namespace board {
namespace {

constexpr size_t HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
constexpr size_t StringTypeOffset = offsetof(EFI_STATUS_CODE_STRING_DATA, StringType);
constexpr size_t StringOffset = offsetof(EFI_STATUS_CODE_STRING_DATA, String);

// Copies what can be read of [address, address + length) without faulting on unmapped memory.
size_t ReadOwnMemory(uintptr_t address, char* out, size_t length) {
  struct iovec local = {out, length};
  struct iovec remote = {reinterpret_cast<void*>(address), length};
  // The kernel does the copy, so an unmapped address comes back as an error, returned here as 0
  // bytes; a plain memcpy would raise SIGSEGV.
  ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace

std::optional<std::string> StatusCodeReports::AsciiText(const EFI_STATUS_CODE_DATA* data) {
  if (!data) return std::nullopt;
  char header[StringOffset + sizeof(void*)] = {};
  size_t got = ReadOwnMemory(reinterpret_cast<uintptr_t>(data), header, HeaderSize);
  if (got < HeaderSize) return std::nullopt;
  EFI_STATUS_CODE_DATA h;
  std::memcpy(&h, header, sizeof h);
  if (h.HeaderSize < HeaderSize || std::memcmp(&h.Type, &EfiStatusCodeDataTypeStringGuid, sizeof h.Type) != 0) {
    return std::nullopt;
  }
  size_t total = size_t{h.HeaderSize} + h.Size;
  // The offsets used below hold only for a header of exactly the standard size, and the record
  // must reach at least a 4-byte pointer.
  if (h.HeaderSize != HeaderSize || total < StringOffset + 4) return std::nullopt;
  // The record's length tells the width of the caller's pointer: with String at offset 24 and
  // 8-byte host pointers, a total of 28 gives 4 and a total of 32 gives 8.
  size_t pointerWidth = total >= StringOffset + sizeof(void*) ? sizeof(void*) : 4;
  if (ReadOwnMemory(reinterpret_cast<uintptr_t>(data), header, StringOffset + pointerWidth) <
      StringOffset + pointerWidth) {
    return std::nullopt;
  }
  uint32_t type = 0;
  std::memcpy(&type, header + StringTypeOffset, sizeof type);
  if (type != EfiStringAscii) return std::nullopt;
  uintptr_t pointer = 0;
  if (pointerWidth == 4) {
    uint32_t narrow = 0;
    std::memcpy(&narrow, header + StringOffset, 4);
    pointer = narrow;
  } else {
    std::memcpy(&pointer, header + StringOffset, sizeof pointer);
  }
  if (pointer == 0) return std::nullopt;
  char text[MaxTextLength] = {};
  size_t length = ReadOwnMemory(pointer, text, MaxTextLength);
  // A string whose end crosses into unreadable memory: take what lies before it, page by page.
  if (length == 0) {
    // A pointer ending in 0xFF0 has 16 bytes left in its 4 KiB page, so the retry asks for those
    // 16 only.
    size_t pageLeft = 4096 - (pointer & 4095);
    length = ReadOwnMemory(pointer, text, pageLeft < MaxTextLength ? pageLeft : MaxTextLength);
  }
  if (length == 0) return std::nullopt;
  // The text may lack a NUL, so the scan stops at the bytes actually read.
  return std::string(text, strnlen(text, length));
}

std::optional<EFI_GUID> StatusCodeReports::Guid(const EFI_GUID* guid) {
  if (!guid) return std::nullopt;
  EFI_GUID copy;
  if (ReadOwnMemory(reinterpret_cast<uintptr_t>(guid), reinterpret_cast<char*>(&copy), sizeof copy) <
      sizeof copy) {
    return std::nullopt;
  }
  return copy;
}

std::optional<EFI_GUID> StatusCodeReports::DataType(const EFI_STATUS_CODE_DATA* data) {
  if (!data) return std::nullopt;
  // This only forms the field's address; Guid() does the guarded read.
  return Guid(&data->Type);
}

bool IsLogLine(const StatusCodeReport& report) {
  return (report.type & EFI_STATUS_CODE_TYPE_MASK) == EFI_DEBUG_CODE && report.text.has_value();
}

std::optional<size_t> StatusCodeReports::record(uint32_t type, uint32_t value, uint32_t instance,
                                                const EFI_GUID* caller,
                                                const EFI_STATUS_CODE_DATA* data) {
  total_++;
  StatusCodeReport report{type, value, instance, Guid(caller), DataType(data), AsciiText(data), std::nullopt};
  // The checkpoint is still empty here, as setCheckpoint() needs the index returned below.
  if (observer_) observer_(report);
  if (reports_.size() >= Capacity) return std::nullopt;
  reports_.push_back(std::move(report));
  return reports_.size() - 1;
}

}  // namespace board
