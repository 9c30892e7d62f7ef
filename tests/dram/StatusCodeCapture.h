#pragma once
// Captures the status codes a module reports through the PEI services table of a board while it
// lives, with the ASCII string of EFI_STATUS_CODE_STRING_DATA when the extended data carries one.
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/pi/PiStatusCode.h"
#include "board/VirtualBoard.h"

namespace dramtest {

class StatusCodeCapture {
 public:
  struct Code {
    uint32_t type;
    uint32_t value;
    std::string text;
  };
  explicit StatusCodeCapture(board::VirtualBoard& b)
      : table_(const_cast<EFI_PEI_SERVICES*>(*b.pei().services())), saved_(table_->ReportStatusCode) {
    current_ = this;
    table_->ReportStatusCode = Capture;
  }
  ~StatusCodeCapture() {
    table_->ReportStatusCode = saved_;
    current_ = nullptr;
  }
  std::vector<Code> codes;

 private:
  static EFI_STATUS EFIAPI Capture(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE type,
                                   EFI_STATUS_CODE_VALUE value, UINT32, const EFI_GUID*,
                                   const EFI_STATUS_CODE_DATA* data) {
    Code code{type, value, {}};
    const EFI_GUID& g = EfiStatusCodeDataTypeStringGuid;
    if (data && data->HeaderSize == sizeof(EFI_STATUS_CODE_DATA) &&
        data->Size == sizeof(EFI_STATUS_CODE_STRING_DATA) - sizeof(EFI_STATUS_CODE_DATA) &&
        data->Type.Data1 == g.Data1) {
      auto* s = reinterpret_cast<const EFI_STATUS_CODE_STRING_DATA*>(data);
      if (s->StringType == EfiStringAscii && s->String.Ascii) code.text = s->String.Ascii;
    }
    current_->codes.push_back(code);
    return EFI_SUCCESS;
  }
  static inline StatusCodeCapture* current_ = nullptr;
  EFI_PEI_SERVICES* table_;
  EFI_PEI_REPORT_STATUS_CODE saved_;
};

}  // namespace dramtest
