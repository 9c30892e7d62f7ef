#pragma once
// Every status code a module reports through the PEI services' ReportStatusCode, as the
// foundation received it, with the ASCII text of an EFI_STATUS_CODE_STRING_DATA where one came
// along. The report reads a memory phase's give-up from here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiBase.h"

namespace board {

struct StatusCodeReport {
  uint32_t type;
  uint32_t value;
  uint32_t instance;
  std::optional<std::string> text;  // ASCII string data, as far as it could be read
};

class StatusCodeReports {
 public:
  static constexpr size_t MaxTextLength = 128;
  static constexpr size_t Capacity = 4096;  // kept; later reports are counted only

  void record(uint32_t type, uint32_t value, uint32_t instance, const EFI_STATUS_CODE_DATA* data);
  const std::vector<StatusCodeReport>& reports() const { return reports_; }
  uint64_t total() const { return total_; }

  // The string data of an EFI_STATUS_CODE_STRING_DATA record (GUID 92D11080-496F-4D95-BE7E-
  // 037488382B0A, string type 0 = ASCII, then a pointer of the caller's width): the text up to its
  // NUL or MaxTextLength; nothing for any other data, a short header, or a pointer that leads
  // to memory this process cannot read.
  static std::optional<std::string> AsciiText(const EFI_STATUS_CODE_DATA* data);

 private:
  std::vector<StatusCodeReport> reports_;
  uint64_t total_ = 0;
};

}  // namespace board
