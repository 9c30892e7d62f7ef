/** @file
  Stand-in: the two HII names the status-code string data refers to.
**/
#ifndef __UEFI_INTERNAL_FORMREPRESENTATION_H__
#define __UEFI_INTERNAL_FORMREPRESENTATION_H__

typedef VOID    *EFI_HII_HANDLE;
typedef UINT16  EFI_STRING_ID;

#endif
