/** @file
  Stand-in for the stack-check library that current EDK2 platforms link into every module: the
  guard word that -fstack-protector canaries are compared with, a writable global, and the
  function a corrupted canary calls. Built without the protector itself.
**/
#include <Base.h>

// Kept at link-time optimisation: the references to both appear only when code is generated.
__attribute__((used)) VOID  *__stack_chk_guard = (VOID *)(UINTN)0x5AE3D7C1;

__attribute__((used))
VOID
EFIAPI
__stack_chk_fail (
  VOID
  )
{
  for ( ; ; ) {
  }
}
