/*
 * Runs the table that maps a section GUID to its decode and get-info handlers on a virtual board.
 * Booting registers the LZMA handlers, and GetSectionHandlerTable then finds the same table for
 * the test to inspect or alter in place. A successful first registration shows up in two places, a
 * table slot and a GUID HOB named after the section, so the tests check both. The remaining cases
 * cover a repeated registration, a full table, a move to discovered memory and too little HOB
 * space.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LzmaSectionHandlers.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/SectionHandlerTable.h"
#include "support/BoardFixture.h"

using testsupport::MakeBoard;

namespace {

// The type is checked before the name is read, because only a GUID extension HOB has a Name behind
// its generic header.
size_t CountHobs(board::VirtualBoard& b, const EFI_GUID& name) {
  size_t n = 0;
  for (EFI_HOB_GENERIC_HEADER* h : b.pei().hobs()) {
    if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
        std::memcmp(&reinterpret_cast<EFI_HOB_GUID_TYPE*>(h)->Name, &name, 16) == 0) {
      n++;
    }
  }
  return n;
}

// The table stores handlers as 32-bit addresses, so expected function pointers are brought to that
// form before comparing.
uint32_t Fn(const void* f) { return board::Address32(f); }

TEST(SectionHandlerTable, BootRegistersLzmaOnceWithItsRecord) {
  auto b = MakeBoard();
  b->boot();
  GuidedSectionHandlerTable* t = nullptr;
  ASSERT_EQ(GetSectionHandlerTable(&t), EFI_SUCCESS);
  EXPECT_EQ(t->Signature, 0x49484550u);
  ASSERT_EQ(t->Count, 1u);
  EXPECT_EQ(std::memcmp(&t->Guid[0], &LzmaSectionGuid, 16), 0);
  EXPECT_EQ(t->DecodeHandler[0], Fn(reinterpret_cast<const void*>(&ExtractCompressedSection)));
  EXPECT_EQ(t->GetInfoHandler[0], Fn(reinterpret_cast<const void*>(&GetCompressedSectionInfo)));
  EXPECT_EQ(t->GuidTable, board::Address32(&t->Guid[0]));
  EXPECT_EQ(CountHobs(*b, LzmaSectionGuid), 1u);
}

TEST(SectionHandlerTable, KnownGuidGetsItsHandlersReplacedWithoutSecondRecord) {
  auto b = MakeBoard();
  b->boot();
  GuidedSectionHandlerTable* t = nullptr;
  ASSERT_EQ(GetSectionHandlerTable(&t), EFI_SUCCESS);
  // With made-up values in the slot, the decode check below passes only if registration writes to
  // the matching slot again.
  t->DecodeHandler[0] = 0x1234;
  t->GetInfoHandler[0] = 0x5678;
  EXPECT_EQ(RegisterLzmaSectionHandler(), EFI_SUCCESS);
  EXPECT_EQ(t->Count, 1u);
  EXPECT_EQ(t->DecodeHandler[0], Fn(reinterpret_cast<const void*>(&ExtractCompressedSection)));
  EXPECT_EQ(CountHobs(*b, LzmaSectionGuid), 1u);
}

TEST(SectionHandlerTable, FullTableIsLeftUnchanged) {
  auto b = MakeBoard();
  GuidedSectionHandlerTable* t = nullptr;
  ASSERT_EQ(GetSectionHandlerTable(&t), EFI_SUCCESS);
  for (UINT32 i = 0; i < 16; i++) {
    // Sixteen distinct made-up GUIDs fill the slots without matching the LZMA one, so registration
    // can neither replace an entry nor append one. The board is not booted, so no LZMA record
    // exists beforehand.
    t->Guid[i] = EFI_GUID{0x10000000u + i, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    t->DecodeHandler[i] = i;
  }
  t->Count = 16;
  GuidedSectionHandlerTable copy;
  std::memcpy(&copy, t, sizeof copy);
  EXPECT_EQ(RegisterLzmaSectionHandler(), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(std::memcmp(&copy, t, sizeof copy), 0);
  EXPECT_EQ(CountHobs(*b, LzmaSectionGuid), 0u);
}

TEST(SectionHandlerTable, MovedTableGetsItsPointersRebuilt) {
  auto b = MakeBoard();
  b->boot();
  b->discoverMemory();
  GuidedSectionHandlerTable* t = nullptr;
  ASSERT_EQ(GetSectionHandlerTable(&t), EFI_SUCCESS);
  // The table holds absolute addresses, which would still point into the old copy after a move.
  // The offsets follow from 16 slots: 0x14 + 16 * 16 = 0x114 for the decode array, and 0x114 + 16
  // * 4 = 0x154 for the get-info array.
  EXPECT_EQ(t->GuidTable, board::Address32(t) + 0x14);
  EXPECT_EQ(t->DecodeTable, board::Address32(t) + 0x114);
  EXPECT_EQ(t->GetInfoTable, board::Address32(t) + 0x154);
  EXPECT_EQ(CountHobs(*b, GuidedSectionHandlerTableGuid), 1u);
}

TEST(SectionHandlerTable, NoHobSpaceReportsOutOfResources) {
  auto b = MakeBoard({{"pointer_table", "absent"}, {"pei.hob_space", "96"}});
  // Starting from a non-null value shows that the failing call itself clears the output pointer.
  GuidedSectionHandlerTable* t = reinterpret_cast<GuidedSectionHandlerTable*>(1);
  EXPECT_EQ(GetSectionHandlerTable(&t), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(t, nullptr);
}

}  // namespace
