/** @file
  Stand-in: the debug library class, reduced to its assertion and print macros with a library
  that reports nothing (as BaseDebugLibNull does).
**/
#ifndef __DEBUG_LIB_H__
#define __DEBUG_LIB_H__

#define DEBUG_INFO   0x00000040
#define DEBUG_ERROR  0x80000000

#define ASSERT(Expression)  do { if (FALSE) { (VOID) (Expression); } } while (FALSE)
#define DEBUG(Expression)   do { } while (FALSE)
#define ASSERT_EFI_ERROR(StatusParameter)  do { if (FALSE) { (VOID) (StatusParameter); } } while (FALSE)

#endif
