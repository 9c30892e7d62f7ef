// Calls between the board and the emulated image, both ways, with the IA-32 EFIAPI convention
// (cdecl): arguments right to left on the stack, the caller pops them, the result in EDX:EAX.
#include <gtest/gtest.h>

#include "emulator/GuestCode.h"

namespace {

using board::GuestCpu;
using testsupport::GuestCode;
using testsupport::Imm32;

// mov eax,[esp+4]; add eax,[esp+8]; ret
const std::vector<uint8_t> AddTwo = {0x8B, 0x44, 0x24, 0x04, 0x03, 0x44, 0x24, 0x08, 0xC3};

TEST(GuestCall, BoardCallsTheImageWithArgumentsAndStringsOnItsStack) {
  // At 0x40: the byte at [esp+4] plus the first byte of the string at [esp+8], and EDX = 7.
  std::vector<uint8_t> code = AddTwo;
  code.resize(0x40, 0x90);
  for (uint8_t b : {0x8B, 0x4C, 0x24, 0x08,        // mov ecx,[esp+8]
                    0x0F, 0xB6, 0x01,              // movzx eax, byte [ecx]
                    0x02, 0x44, 0x24, 0x04,        // add al,[esp+4]
                    0xBA, 0x07, 0x00, 0x00, 0x00,  // mov edx,7
                    0xC3}) {
    code.push_back(b);
  }
  GuestCode g(code);
  EXPECT_EQ(g.cpu->call(GuestCode::At(0), {40, 2}), 42u);
  EXPECT_EQ(g.cpu->call(GuestCode::At(0), {0xFFFFFFFFu, 2}) & 0xFFFFFFFFu, 1u) << "32-bit wrap";
  uint64_t r = g.cpu->call(GuestCode::At(0x40), {1, board::GuestArg::Bytes("A")});
  EXPECT_EQ(r & 0xFF, uint64_t{'A' + 1});
  EXPECT_EQ(r >> 32, 7u) << "EDX is the high half of the result";
}

TEST(GuestCall, ImageCallsTheBoardThroughAThunkAndPopsItsOwnArguments) {
  // push 7; push 5; call thunk; add esp,8; ret
  const uint32_t Thunk = GuestCpu::ThunkBase + 4;
  std::vector<uint8_t> code = {0x6A, 0x07, 0x6A, 0x05, 0xB8};
  Imm32(code, Thunk);
  for (uint8_t b : {0xFF, 0xD0, 0x83, 0xC4, 0x08, 0xC3}) code.push_back(b);
  GuestCode g(code);
  std::vector<uint32_t> seen;
  ASSERT_EQ(g.cpu->addThunk([&](uint32_t esp) -> uint64_t {
    seen = {g.cpu->arg(esp, 0), g.cpu->arg(esp, 1)};
    return uint64_t{0xAB} << 32 | (seen[0] * 10 + seen[1]);
  }), Thunk);
  EXPECT_EQ(g.cpu->call(GuestCode::At(0), {}), uint64_t{0xAB} << 32 | 57);
  EXPECT_EQ(seen, (std::vector<uint32_t>{5, 7})) << "the first argument is the last pushed";
}

TEST(GuestCall, CallsNestImageBoardImageBoard) {
  // A (0x00): mov ebx,0x1234; push [esp+4]; call thunk1; add esp,4; add eax,ebx; ret
  // B (0x40): push [esp+4]; call thunk2; add esp,4; inc eax; xor ebx,ebx; ret
  // thunk1 calls B with its argument plus 1; thunk2 doubles. A(3) = 2*(3+1)+1 + 0x1234.
  const uint32_t Thunk1 = GuestCpu::ThunkBase + 4, Thunk2 = GuestCpu::ThunkBase + 8;
  std::vector<uint8_t> code = {0xBB, 0x34, 0x12, 0x00, 0x00, 0xFF, 0x74, 0x24, 0x04, 0xB8};
  Imm32(code, Thunk1);
  for (uint8_t b : {0xFF, 0xD0, 0x83, 0xC4, 0x04, 0x01, 0xD8, 0xC3}) code.push_back(b);
  code.resize(0x40, 0x90);
  for (uint8_t b : {0xFF, 0x74, 0x24, 0x04, 0xB8}) code.push_back(b);
  Imm32(code, Thunk2);
  for (uint8_t b : {0xFF, 0xD0, 0x83, 0xC4, 0x04, 0x40, 0x31, 0xDB, 0xC3}) code.push_back(b);
  GuestCode g(code);
  unsigned depthSeen = 0;
  ASSERT_EQ(g.cpu->addThunk([&](uint32_t esp) -> uint64_t {
    return g.cpu->call(GuestCode::At(0x40), {g.cpu->arg(esp, 0) + 1});
  }), Thunk1);
  ASSERT_EQ(g.cpu->addThunk([&](uint32_t esp) -> uint64_t {
    depthSeen++;
    return 2 * g.cpu->arg(esp, 0);
  }), Thunk2);
  EXPECT_EQ(g.cpu->call(GuestCode::At(0), {3}), 9u + 0x1234) << "EBX of the outer call survives the nested one";
  EXPECT_EQ(depthSeen, 1u);
  EXPECT_EQ(g.cpu->call(GuestCode::At(0), {10}), 23u + 0x1234) << "and it works again";
}

// What a phase mark relies on to see a function return: the block after a call starts at the
// return address, so the watch fires there, after the callee's instructions, and only once
// though a loop comes back to the same address.
TEST(GuestCall, AWatchOnAReturnAddressFiresOnceWhenTheCalleeReturns) {
  std::vector<uint8_t> code = {0xB8, 0x02, 0x00, 0x00, 0x00,  // 0: mov eax,2
                               0xE8, 0x16, 0x00, 0x00, 0x00,  // 5: call 0x20
                               0x48,                          // 10: dec eax
                               0x75, 0xF8,                    // jnz 5
                               0xC3};                         // ret
  code.resize(0x20, 0x90);
  for (uint8_t b : {0xB9, 0x03, 0x00, 0x00, 0x00,  // 0x20: mov ecx,3
                    0x49, 0x75, 0xFD,              // dec ecx; jnz back
                    0xC3}) {
    code.push_back(b);
  }
  GuestCode g(code);
  std::vector<uint64_t> fired;
  g.cpu->onceAt(GuestCode::At(10), [&] { fired.push_back(g.cpu->executed()); });
  g.cpu->call(GuestCode::At(0), {});
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_GE(fired[0], 10u) << "the caller's two and the callee's eight come first";
  EXPECT_LE(fired[0], 12u);
}

}  // namespace
