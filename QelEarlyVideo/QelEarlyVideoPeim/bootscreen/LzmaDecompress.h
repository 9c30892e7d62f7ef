// Adapter between a raw LZMA-alone stream (13-byte header, then compressed data) and the LZMA
// SDK's one-call decoder: it reads the header fields and hands the decoder a scratch allocator.
#pragma once

#include "../qelpi/QelPiBase.h"
#include "LzmaSectionHandlers.h"

extern "C" {
#include "Types.h"  // the SDK's ISzAlloc
}

#define LZMA_PROPERTIES_SIZE 5u
#define LZMA_DECODED_SIZE_OFFSET 5u

// Lives on the stack of one decoding call and is set up afresh over the whole scratch buffer.
struct LzmaScratchAllocator {
  ISzAlloc Interface;  // first: the decoder hands a pointer to it back to ScratchAlloc/ScratchFree
  UINT8 *NextFree;
  UINTN Remaining;
};

VOID InitializeScratchAllocator(LzmaScratchAllocator *Allocator, VOID *Scratch, UINTN Capacity);

// Allocator is the LzmaScratchAllocator. Hands out the next Size bytes unaligned, or null when
// fewer remain; the buffer is never overcommitted.
VOID *ScratchAlloc(VOID *Allocator, size_t Size);
// Nothing to release: the next decoding call reuses the scratch buffer whole.
VOID ScratchFree(VOID *Allocator, VOID *Address);

// The 64-bit decoded size at bytes 5-12 of the stream header.
UINT64 LzmaDecodedSize(CONST VOID *Source);

// Decodes the stream at Source (SourceSize bytes, header included) into Destination, which must
// hold the decoded size the header declares; exactly that many bytes are written on success and
// nothing beyond them in any case. Scratch holds LZMA_SCRATCH_SIZE bytes.
// EFI_SUCCESS, or EFI_INVALID_PARAMETER for any decoding failure: a stream shorter than its
// header, a decoded size of 2^32 or more, bad properties, corrupt data, data that ends before the
// declared size, or tables that do not fit the scratch buffer.
EFI_STATUS LzmaDecompressBuffer(CONST VOID *Source, UINT32 SourceSize, VOID *Destination,
                                VOID *Scratch);
// The same with an explicit scratch capacity.
EFI_STATUS LzmaDecompressBufferBounded(CONST VOID *Source, UINT32 SourceSize, VOID *Destination,
                                       VOID *Scratch, UINT32 ScratchSize);
