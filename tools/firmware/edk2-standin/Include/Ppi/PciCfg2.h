/** @file
  Stand-in: the PCI configuration PPI, declared only as far as the PEI services table names it.
**/
#ifndef __PEI_PCI_CFG2_H__
#define __PEI_PCI_CFG2_H__

typedef struct _EFI_PEI_PCI_CFG2_PPI EFI_PEI_PCI_CFG2_PPI;

extern EFI_GUID gEfiPciCfg2PpiGuid;

#endif
