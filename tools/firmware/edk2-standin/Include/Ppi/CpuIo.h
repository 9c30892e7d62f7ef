/** @file
  Stand-in: the CPU I/O PPI, declared only as far as the PEI services table names it.
**/
#ifndef __PEI_CPUIO_PPI_H__
#define __PEI_CPUIO_PPI_H__

typedef struct _EFI_PEI_CPU_IO_PPI EFI_PEI_CPU_IO_PPI;

extern EFI_GUID gEfiPeiCpuIoPpiInstalledGuid;

#endif
