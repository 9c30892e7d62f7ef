// The foundation keeps what modules report through ReportStatusCode, with the ASCII text of a
// string extended data record, and reads nothing it should not.
#include <gtest/gtest.h>

#include <cstring>

#include "board/pei/StatusCodeReports.h"
#include "support/BoardFixture.h"

namespace {

using board::StatusCodeReports;

constexpr EFI_GUID StringGuid = {0x92D11080, 0x496F, 0x4D95, {0xBE, 0x7E, 0x03, 0x74, 0x88, 0x38, 0x2B, 0x0A}};

// The record as a caller of either pointer width lays it out.
struct StringData {
  EFI_STATUS_CODE_DATA header;
  uint32_t stringType;
  // The alignment puts the pointer at byte 24, straight after the 20-byte header and the 4-byte
  // type. A 32-bit pointer fills just the first half.
  alignas(8) uint8_t pointer[8];
};

// Builds a valid ASCII record: the zeroed stringType means ASCII, and Size counts the type field
// plus one pointer, 12 on a 64-bit host. Just the address of text is stored, so the string must
// outlive the record.
StringData Native(const char* text) {
  StringData d{};
  d.header.HeaderSize = 20;
  d.header.Size = 4 + sizeof(void*);
  d.header.Type = StringGuid;
  std::memcpy(d.pointer, &text, sizeof text);
  return d;
}

TEST(StatusCodeReports, AsciiStringDataInEitherPointerWidth) {
  StringData native = Native("system-control key");
  EXPECT_EQ(StatusCodeReports::AsciiText(&native.header), std::optional<std::string>("system-control key"));
  static const char narrowText[] = "chip ready";
  StringData narrow = Native(narrowText);
  // Size 8 leaves four bytes for the pointer after the type field, which marks the narrow form.
  narrow.header.Size = 8;
  // This keeps the low 32 bits, so the record points at narrowText only if that lies below 4 GiB.
  uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(narrowText));
  // The filler spoils the address if more than the first four bytes are read.
  std::memset(narrow.pointer, 0xEE, sizeof narrow.pointer);
  std::memcpy(narrow.pointer, &address, 4);
  EXPECT_EQ(StatusCodeReports::AsciiText(&narrow.header), std::optional<std::string>("chip ready"));
}

TEST(StatusCodeReports, AnythingElseGivesNoText) {
  EXPECT_EQ(StatusCodeReports::AsciiText(nullptr), std::nullopt);
  // Each altered record starts again from a valid one and has one thing changed, so a refusal has
  // a single cause.
  StringData d = Native("x");
  d.header.Type.Data4[7] ^= 1;
  EXPECT_EQ(StatusCodeReports::AsciiText(&d.header), std::nullopt) << "another GUID";
  d = Native("x");
  d.stringType = 1;
  EXPECT_EQ(StatusCodeReports::AsciiText(&d.header), std::nullopt) << "Unicode";
  d = Native("x");
  d.header.Size = 2;
  EXPECT_EQ(StatusCodeReports::AsciiText(&d.header), std::nullopt) << "too short for a string";
  d = Native(nullptr);
  EXPECT_EQ(StatusCodeReports::AsciiText(&d.header), std::nullopt) << "null string";
  // An address this low is not expected to be mapped; the call has to return no text rather than
  // fault.
  d = Native(reinterpret_cast<const char*>(uintptr_t{0x10}));
  EXPECT_EQ(StatusCodeReports::AsciiText(&d.header), std::nullopt) << "unreadable string";
  EXPECT_EQ(StatusCodeReports::AsciiText(reinterpret_cast<const EFI_STATUS_CODE_DATA*>(uintptr_t{0x20})),
            std::nullopt)
      << "unreadable record";
  // A string longer than the limit is cut to MaxTextLength, not refused.
  std::string endless(300, 'a');
  d = Native(endless.c_str());
  EXPECT_EQ(StatusCodeReports::AsciiText(&d.header)->size(), StatusCodeReports::MaxTextLength);
}

TEST(StatusCodeReports, TheServicesTableRecordsEveryReportRouterOrNot) {
  // Even with ppi.status_code absent, calls through the services table must land in the board's
  // list, in call order.
  auto b = testsupport::MakeBoard({{"ppi.status_code", "absent"}});
  const EFI_PEI_SERVICES** services = b->pei().services();
  StringData d = Native("test engine");
  (*services)->ReportStatusCode(services, 0x80000002, 0x01030006, 0, nullptr, &d.header);
  (*services)->ReportStatusCode(services, 1, 0x03020000, 3, nullptr, nullptr);
  const auto& reports = b->pei().statusCodeReports().reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].text, std::optional<std::string>("test engine"));
  EXPECT_EQ(reports[1].instance, 3u);
  EXPECT_EQ(reports[1].text, std::nullopt);
}

// A module that reports without end fills no memory: the first Capacity codes are kept, every one
// is counted and every one still reaches the observer (the serial console of --log).
TEST(StatusCodeReports, KeepsTheFirstCapacityAndCountsAndShowsThemAll) {
  StatusCodeReports reports;
  size_t observed = 0;
  reports.setObserver([&](const board::StatusCodeReport&) { observed++; });
  const size_t sent = StatusCodeReports::Capacity + 10;
  size_t lastKept = 0;
  for (size_t i = 0; i < sent; i++) {
    // The result is the index a report was kept at, or nullopt once the list is full. Passing the
    // loop counter as the instance lets the check on lastKept show that later reports did not
    // overwrite earlier ones.
    std::optional<size_t> index = reports.record(3, 0x03030000, static_cast<uint32_t>(i), nullptr, nullptr);
    if (i < StatusCodeReports::Capacity) {
      ASSERT_EQ(index, std::optional<size_t>(i));
      lastKept = *index;
    } else {
      ASSERT_EQ(index, std::nullopt);
    }
  }
  EXPECT_EQ(reports.reports().size(), StatusCodeReports::Capacity);
  EXPECT_EQ(reports.reports()[lastKept].instance, StatusCodeReports::Capacity - 1);
  EXPECT_EQ(reports.total(), sent);
  EXPECT_EQ(observed, sent);
}

}  // namespace
