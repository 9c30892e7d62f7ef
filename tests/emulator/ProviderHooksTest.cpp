// The image's IA-32 provider met where its instructions run: the rows it leaves in the trace are
// the rows the board provider makes for the same operations, and the scan finds the instructions
// however the compiler encoded them.
#include <gtest/gtest.h>

#include "board/emulator/ProviderHooks.h"
#include "emulator/GuestCode.h"

namespace {

using board::ProviderHooks;
using Kind = board::ProviderHooks::Kind;
using testsupport::GuestCode;

TEST(ProviderHooksScan, FindsEachProviderInstructionInItsEncodings) {
  const std::vector<uint8_t> code = {
      0x9C, 0x58, 0xFA,                    // 0: pushfd; pop eax; cli (cli at 2)
      0x74, 0x01, 0xFB,                    // 3: je +1; sti
      0x0F, 0x84, 0x10, 0x00, 0x00, 0x00,  // 6: je rel32 ...
      0xFB,                                // 12: ... sti
      0xF3, 0x90,                          // 13: pause
      0x0F, 0x7F, 0x3C, 0x24,              // 15: movq [esp], mm7
      0x0F, 0x6F, 0x7C, 0x24, 0x08,        // 19: movq mm7, [esp+8]  (5 bytes)
      0x0F, 0x6F, 0x3D, 0, 0, 0, 0,        // 24: movq mm7, [disp32] (7 bytes)
      0x0F, 0x6F, 0xF8,                    // 31: movq mm7, mm0: not a memory operand, not the provider's
      0x0F, 0x7F, 0x04, 0x24,              // 34: movq [esp], mm0: another register
  };
  std::vector<std::pair<Kind, uint32_t>> found;
  for (const ProviderHooks::Site& s : ProviderHooks::Scan(code.data(), static_cast<uint32_t>(code.size()), 0x1000)) {
    found.push_back({s.kind, s.address - 0x1000});
  }
  const std::vector<std::pair<Kind, uint32_t>> expected = {
      {Kind::InterruptsOff, 2},  {Kind::RestoreSti, 5},      {Kind::RestoreBranch, 3},
      {Kind::RestoreSti, 12},    {Kind::RestoreBranch, 6},   {Kind::Pause, 13},
      {Kind::Mm7Read, 15},       {Kind::Mm7WriteStart, 19},  {Kind::Mm7WriteDone, 24},
      {Kind::Mm7WriteStart, 24}, {Kind::Mm7WriteDone, 31},
  };
  EXPECT_EQ(found, expected);
}

TEST(ProviderHooksScan, JumpConditionsFollowEflags) {
  constexpr uint32_t CF = 1, ZF = 0x40, SF = 0x80, OF = 0x800;
  struct Case {
    uint8_t condition;
    uint32_t flags;
    bool taken;
  } cases[] = {{0x4, ZF, true}, {0x4, 0, false}, {0x5, 0, true},  {0x2, CF, true}, {0x3, CF, false},
               {0x6, ZF, true}, {0x7, 0, true},  {0xC, SF, true}, {0xC, SF | OF, false},
               {0xE, ZF, true}, {0xF, 0, true},  {0x0, OF, true}, {0x8, SF, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(ProviderHooks::ConditionHolds(c.condition, c.flags), c.taken)
        << "condition " << int(c.condition) << " flags " << c.flags;
  }
}

// The provider's shapes: InterruptsOff twice (the inner one finds interrupts off), the inner
// restore (jcc rel8 taken), the outer (jcc rel32, sti), pause, WriteMm7, ReadMm7, then a port
// write and a byte store to the checkpoint register.
TEST(ProviderHooksRows, TheImageLeavesTheRowsTheBoardProviderMakes) {
  std::vector<uint8_t> code = {
      0x9C, 0x58, 0xFA, 0x25, 0x00, 0x02, 0x00, 0x00,              // eax = InterruptsOff()
      0x89, 0xC3,                                                  // mov ebx, eax
      0x9C, 0x58, 0xFA, 0x25, 0x00, 0x02, 0x00, 0x00,              // eax = InterruptsOff()
      0x89, 0xC1,                                                  // mov ecx, eax
      0xF7, 0xC1, 0x00, 0x02, 0x00, 0x00, 0x74, 0x01, 0xFB,        // InterruptsRestore(ecx)
      0x89, 0xD9,                                                  // mov ecx, ebx
      0xF7, 0xC1, 0x00, 0x02, 0x00, 0x00, 0x0F, 0x84, 0x01, 0x00, 0x00, 0x00, 0xFB,  // InterruptsRestore(ecx)
      0xF3, 0x90,                                                  // CpuPause()
      0x6A, 0x00, 0x68, 0x78, 0x56, 0x34, 0x12,                    // push 0; push 0x12345678
      0x0F, 0x6F, 0x3C, 0x24, 0x0F, 0x77,                          // WriteMm7([esp])
      0xC7, 0x04, 0x24, 0x00, 0x00, 0x00, 0x00,                    // mov dword [esp], 0
      0x0F, 0x7F, 0x3C, 0x24, 0x0F, 0x77,                          // [esp] = ReadMm7()
      0x58, 0x59, 0x89, 0xC6,                                      // pop eax; pop ecx; mov esi, eax
      0x66, 0xBA, 0x80, 0x00, 0xB0, 0x5A, 0xEE,                    // mov dx,0x80; mov al,0x5A; out dx,al
      0xC6, 0x05, 0x80, 0x0F, 0xD4, 0xFE, 0x3C,                    // mov byte [0xFED40F80], 0x3C
      0x89, 0xF0, 0xC3,                                            // mov eax, esi; ret
  };
  std::vector<board::TraceEntry> expected;
  double nativeMicroseconds = 0;
  {
    auto native = testsupport::MakeBoard();
    uint32_t outer = native->interruptsOff();
    uint32_t inner = native->interruptsOff();
    native->interruptsRestore(inner);
    native->interruptsRestore(outer);
    native->cpuPause();
    native->writeMm7(0x12345678);
    native->readMm7();
    native->portWrite(0x80, 1, 0x5A);
    native->memoryWrite(0xFED40F80, 1, 0x3C);
    expected = native->trace().entries();
    nativeMicroseconds = native->clock().microseconds();
    EXPECT_TRUE(native->processors().interruptsEnabled());
  }
  GuestCode g(code);
  ProviderHooks hooks(*g.cpu, nullptr);
  EXPECT_EQ(g.cpu->call(GuestCode::At(0), {}) & 0xFFFFFFFFu, 0x12345678u) << "ReadMm7 reads what WriteMm7 left";
  EXPECT_EQ(testsupport::Accesses(g.board->trace().entries(), false),
            testsupport::Accesses(expected, false));
  EXPECT_TRUE(g.board->processors().interruptsEnabled());
  EXPECT_EQ(g.board->processors().mm7(0), 0x12345678u);
  EXPECT_EQ(g.board->port80().bytes(), std::vector<uint8_t>{0x5A});
  EXPECT_EQ(g.board->checkpointRegister().bytes(), std::vector<uint8_t>{0x3C});
  EXPECT_EQ(g.board->clock().microseconds(), nativeMicroseconds) << "the same costs on the board clock";
}

}  // namespace
