// The platform PPIs the board publishes, called through their function tables as any module
// would, with calls the module itself never makes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiPpis.h"
#include "board/pei/SetupVariables.h"
#include "support/BoardFixture.h"

namespace {

EFI_STATUS EFIAPI FirstListener(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE, EFI_STATUS_CODE_VALUE,
                                UINT32, const EFI_GUID*, const EFI_STATUS_CODE_DATA*) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SecondListener(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE, EFI_STATUS_CODE_VALUE,
                                 UINT32, const EFI_GUID*, const EFI_STATUS_CODE_DATA*) {
  return EFI_SUCCESS;
}

TEST(StatusCodeRouterPpi, UnregisterTellsAMissingListenerFromANullOne) {
  auto b = testsupport::MakeBoard();
  EFI_PEI_RSC_HANDLER_PPI* ppi = b->statusCodes().ppi();
  ASSERT_EQ(ppi->Register(FirstListener), EFI_SUCCESS);
  EXPECT_EQ(ppi->Unregister(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ppi->Unregister(SecondListener), EFI_NOT_FOUND);
  EXPECT_EQ(ppi->Unregister(FirstListener), EFI_SUCCESS);
  EXPECT_EQ(ppi->Unregister(FirstListener), EFI_NOT_FOUND);
  EXPECT_EQ(b->statusCodes().callbacks(), 0u);
}

// A variable is named by every bit of its name's characters: a name whose characters differ
// from a stored one only above bit 6 is another variable, which the store does not hold.
TEST(VariablePpi, NamesDifferingAboveAsciiAreOtherVariables) {
  auto b = testsupport::MakeBoard();
  EFI_PEI_READ_ONLY_VARIABLE2_PPI* ppi = b->variables().ppi();
  const board::SetupVariableDefault& setup = board::SetupVariableDefaults().front();
  std::vector<uint8_t> buffer(setup.size);

  struct Case {
    std::u16string name;
    EFI_STATUS status;
  } cases[] = {{u"Setup", EFI_SUCCESS},
               {u"\u00D3etup", EFI_NOT_FOUND},   // 'S' | 0x80
               {u"\u0153etup", EFI_NOT_FOUND},   // 'S' | 0x100
               {u"Setu\u00F0", EFI_NOT_FOUND}};  // 'p' | 0x80
  for (const Case& c : cases) {
    UINTN size = buffer.size();
    EXPECT_EQ(ppi->GetVariable(ppi, reinterpret_cast<const CHAR16*>(c.name.c_str()), setup.guid,
                               nullptr, &size, buffer.data()),
              c.status)
        << static_cast<unsigned>(c.name[0]);
  }
}

}  // namespace

namespace {

std::vector<EFI_STATUS_CODE_VALUE> heard;
EFI_STATUS EFIAPI RecordingListener(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE,
                                    EFI_STATUS_CODE_VALUE value, UINT32, const EFI_GUID*,
                                    const EFI_STATUS_CODE_DATA*) {
  heard.push_back(value);
  return EFI_SUCCESS;
}

// A module reports through the services table; the foundation hands the code to the router's
// listeners, and has nowhere to send it while no router is installed.
TEST(ReportStatusCodeService, ReachesTheRoutersListeners) {
  auto b = testsupport::MakeBoard();
  ASSERT_EQ(b->statusCodes().ppi()->Register(RecordingListener), EFI_SUCCESS);
  heard.clear();
  const EFI_PEI_SERVICES** services = b->pei().services();
  EXPECT_EQ((*services)->ReportStatusCode(services, EFI_PROGRESS_CODE, 0x03020000, 0, nullptr,
                                          nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(heard, (std::vector<EFI_STATUS_CODE_VALUE>{0x03020000}));

  auto none = testsupport::MakeBoard({{"ppi.status_code", "absent"}});
  services = none->pei().services();
  EXPECT_EQ((*services)->ReportStatusCode(services, EFI_PROGRESS_CODE, 0x03020000, 0, nullptr,
                                          nullptr),
            EFI_NOT_AVAILABLE_YET);
}

}  // namespace
