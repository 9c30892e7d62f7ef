/** @file
  Stand-in: what a PEIM's AutoGen.h includes first.
**/
#ifndef __PI_PEI_H__
#define __PI_PEI_H__

#include <Uefi/UefiBaseType.h>
#include <Pi/PiPeiCis.h>

#endif
