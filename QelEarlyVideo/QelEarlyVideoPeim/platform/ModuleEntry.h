#pragma once

#include "../qelpi/QelPiPeiServices.h"

extern "C" EFI_STATUS EFIAPI QelEarlyVideoPeimEntry(EFI_PEI_FILE_HANDLE FileHandle,
                                                    CONST EFI_PEI_SERVICES **PeiServices);
