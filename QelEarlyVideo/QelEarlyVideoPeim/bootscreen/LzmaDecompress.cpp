#include "LzmaDecompress.h"

#include "../platform/BaseLib.h"

extern "C" {
#include "LzmaDec.h"
}

VOID InitializeScratchAllocator(LzmaScratchAllocator *Allocator, VOID *Scratch, UINTN Capacity) {
  Allocator->Interface.Alloc = ScratchAlloc;
  Allocator->Interface.Free = ScratchFree;
  Allocator->NextFree = (UINT8 *)Scratch;
  Allocator->Remaining = Scratch != nullptr ? Capacity : 0;
}

VOID *ScratchAlloc(VOID *Allocator, size_t Size) {
  LzmaScratchAllocator *State = (LzmaScratchAllocator *)Allocator;
  if (Size > State->Remaining) {
    return nullptr;
  }
  UINT8 *Block = State->NextFree;
  State->NextFree += Size;
  State->Remaining -= Size;
  return Block;
}

VOID ScratchFree(VOID * /*Allocator*/, VOID * /*Address*/) {}

UINT64 LzmaDecodedSize(CONST VOID *Source) {
  CONST UINT8 *Field = (CONST UINT8 *)Source + LZMA_DECODED_SIZE_OFFSET;
  return ((UINT64)ReadUnaligned32(Field + 4) << 32) | ReadUnaligned32(Field);
}

EFI_STATUS LzmaDecompressBufferBounded(CONST VOID *Source, UINT32 SourceSize, VOID *Destination,
                                       VOID *Scratch, UINT32 ScratchSize) {
  if (Source == nullptr || Destination == nullptr || Scratch == nullptr ||
      SourceSize < LZMA_HEADER_SIZE) {
    return EFI_INVALID_PARAMETER;
  }
  // The destination is sized from this field, so it is the decoder's exact limit; a size that
  // does not fit 32 bits cannot describe any buffer the caller holds.
  UINT64 DecodedSize = LzmaDecodedSize(Source);
  if ((DecodedSize >> 32) != 0) {
    return EFI_INVALID_PARAMETER;
  }

  LzmaScratchAllocator Allocator;
  InitializeScratchAllocator(&Allocator, Scratch, ScratchSize);

  CONST UINT8 *Header = (CONST UINT8 *)Source;
  SizeT DestinationLength = (SizeT)DecodedSize;
  SizeT SourceLength = SourceSize - LZMA_HEADER_SIZE;
  ELzmaStatus DecoderStatus = LZMA_STATUS_NOT_SPECIFIED;
  SRes Result = LzmaDecode((Byte *)Destination, &DestinationLength, Header + LZMA_HEADER_SIZE,
                           &SourceLength, Header, LZMA_PROPERTIES_SIZE, LZMA_FINISH_END,
                           &DecoderStatus, &Allocator.Interface);
  // An end marker ahead of the declared size is reported as success by the decoder, yet it
  // leaves the tail of the caller's buffer unwritten.
  if (Result != SZ_OK || DestinationLength != (SizeT)DecodedSize) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS LzmaDecompressBuffer(CONST VOID *Source, UINT32 SourceSize, VOID *Destination,
                                VOID *Scratch) {
  return LzmaDecompressBufferBounded(Source, SourceSize, Destination, Scratch, LZMA_SCRATCH_SIZE);
}
