// The guided-section handler table and the registration of the module's LZMA handlers in it.
#pragma once

#include "GuidedSectionHandlerTable.h"

EFI_STATUS GetSectionHandlerTable(GuidedSectionHandlerTable **Table);
EFI_STATUS RegisterLzmaSectionHandler(VOID);
