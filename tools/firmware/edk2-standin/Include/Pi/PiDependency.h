/** @file
  Stand-in: dependency expression opcodes, with the names and values EDK2 builds use.
**/
#ifndef __PI_DEPENDENCY_H__
#define __PI_DEPENDENCY_H__

#define EFI_DEP_BEFORE  0x00
#define EFI_DEP_AFTER   0x01
#define EFI_DEP_PUSH    0x02
#define EFI_DEP_AND     0x03
#define EFI_DEP_OR      0x04
#define EFI_DEP_NOT     0x05
#define EFI_DEP_TRUE    0x06
#define EFI_DEP_FALSE   0x07
#define EFI_DEP_END     0x08
#define EFI_DEP_SOR     0x09

#endif
