// The module's one way to report a status code: through the current services table, with the
// module's file GUID as the caller, and nothing at all when the table has no such entry.
#include <gtest/gtest.h>

#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PeiServicesLib.h"
#include "support/BoardFixture.h"

namespace {

struct Reported {
  EFI_STATUS_CODE_TYPE type;
  EFI_STATUS_CODE_VALUE value;
  UINT32 instance;
  const EFI_GUID* caller;
  const EFI_STATUS_CODE_DATA* data;
};
std::vector<Reported> reports;

EFI_STATUS EFIAPI Record(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE type,
                         EFI_STATUS_CODE_VALUE value, UINT32 instance, const EFI_GUID* caller,
                         const EFI_STATUS_CODE_DATA* data) {
  reports.push_back({type, value, instance, caller, data});
  return EFI_SUCCESS;
}

TEST(PeiReportStatusCode, ReportsThroughTheTableAsThisModuleOrNotAtAll) {
  auto b = testsupport::MakeBoard();
  auto* table = const_cast<EFI_PEI_SERVICES*>(*b->pei().services());
  EFI_PEI_REPORT_STATUS_CODE saved = table->ReportStatusCode;
  reports.clear();

  table->ReportStatusCode = Record;
  EFI_STATUS_CODE_DATA data{};
  PeiReportStatusCode(0x80000002u, 0x01030006u, &data);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].type, 0x80000002u);
  EXPECT_EQ(reports[0].value, 0x01030006u);
  EXPECT_EQ(reports[0].instance, 0u);
  ASSERT_NE(reports[0].caller, nullptr);
  EXPECT_EQ(std::memcmp(reports[0].caller, &QelEarlyVideoPeimFileGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(reports[0].data, &data);

  table->ReportStatusCode = nullptr;  // a table without the entry: the report is skipped
  PeiReportStatusCode(0x80000002u, 0x01030006u, nullptr);
  EXPECT_EQ(reports.size(), 1u);
  table->ReportStatusCode = saved;
}

}  // namespace
