#pragma once
// Every status code reported through the PEI services' ReportStatusCode, by a module or by the
// board itself, in order, as the foundation received it: the caller's GUID, the extended data's
// type GUID, the ASCII text of an EFI_STATUS_CODE_STRING_DATA where one came along, and the
// checkpoint byte the platform's latches took while the code was delivered. The report reads a
// memory phase's give-up and the bring-up log from here.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiBase.h"

namespace board {

struct StatusCodeReport {
  uint32_t type;
  uint32_t value;
  uint32_t instance;
  std::optional<EFI_GUID> caller;    // null caller: none given
  std::optional<EFI_GUID> dataType;  // the extended data header's type; no data: none
  std::optional<std::string> text;   // ASCII string data, as far as it could be read
  // The byte the checkpoint register (else port 0x80) took while the listeners had the code.
  std::optional<uint8_t> checkpoint;
};

// A line of the bring-up log: a debug code with ASCII string data, as a serial status-code
// handler prints it.
bool IsLogLine(const StatusCodeReport& report);

class StatusCodeReports {
 public:
  static constexpr size_t MaxTextLength = 128;
  static constexpr size_t Capacity = 4096;  // kept; later reports are counted only

  // Returns the record's index, or nothing once the capacity is reached.
  std::optional<size_t> record(uint32_t type, uint32_t value, uint32_t instance,
                               const EFI_GUID* caller, const EFI_STATUS_CODE_DATA* data);
  void setCheckpoint(size_t index, uint8_t checkpoint) { reports_.at(index).checkpoint = checkpoint; }
  const std::vector<StatusCodeReport>& reports() const { return reports_; }
  // Called with every report as it arrives, kept or not (a serial console shows all of them).
  void setObserver(std::function<void(const StatusCodeReport&)> observer) { observer_ = std::move(observer); }
  uint64_t total() const { return total_; }

  // The string data of an EFI_STATUS_CODE_STRING_DATA record (GUID 92D11080-496F-4D95-BE7E-
  // 037488382B0A, string type 0 = ASCII, then a pointer of the caller's width): the text up to its
  // NUL or MaxTextLength; nothing for any other data, a short header, or a pointer that leads
  // to memory this process cannot read.
  static std::optional<std::string> AsciiText(const EFI_STATUS_CODE_DATA* data);
  // The type GUID of an extended data header that can be read, else nothing.
  static std::optional<EFI_GUID> DataType(const EFI_STATUS_CODE_DATA* data);
  // The GUID behind a caller pointer that can be read, else nothing.
  static std::optional<EFI_GUID> Guid(const EFI_GUID* guid);

 private:
  std::vector<StatusCodeReport> reports_;
  uint64_t total_ = 0;
  std::function<void(const StatusCodeReport&)> observer_;
};

}  // namespace board
