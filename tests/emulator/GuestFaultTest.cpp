// Every way the image can go wrong stops it with one fault naming the guest EIP, the fault and the
// trace row, and nothing runs in the image afterwards.
#include <gtest/gtest.h>

#include <string>

#include "board/emulator/PiBridge.h"
#include "emulator/GuestCode.h"

namespace {

using board::GuestFaultKind;
using testsupport::GuestCode;

struct FaultCase {
  const char* name;
  std::vector<uint8_t> code;
  GuestFaultKind kind;
  const char* says;
  uint32_t eip;  // offset of the faulting instruction (of its block, for a memory access)
};

TEST(GuestFault, EachFaultStopsTheImageWithItsMessage) {
  const uint32_t Anywhere = ~0u;
  const FaultCase cases[] = {
      {"ud2", {0x90, 0x0F, 0x0B}, GuestFaultKind::InvalidOpcode, "the bytes 0F 0B are no instruction", 1},
      {"no such opcode", {0x90, 0x0F, 0xFF}, GuestFaultKind::InvalidOpcode, "the bytes 0F FF are no instruction", 1},
      {"jump into device space", {0xB8, 0x00, 0x00, 0x00, 0x91, 0xFF, 0xE0}, GuestFaultKind::FetchOutside,
       "code fetched from 0x91000000, outside the image", Anywhere},
      {"jump where nothing is", {0xB8, 0x00, 0x00, 0x02, 0x00, 0xFF, 0xE0}, GuestFaultKind::FetchOutside,
       "0x00020000, where nothing is mapped", Anywhere},
      {"store into the image", {0xB8, 0x00, 0x01, 0x01, 0xFF, 0x89, 0x00}, GuestFaultKind::WriteToImage,
       "store to 0xFF010100", 0},
      {"store into flash", {0xB8, 0x00, 0x00, 0x20, 0xFF, 0x89, 0x00}, GuestFaultKind::WriteToFlash,
       "store to 0xFF200000", 0},
      {"pushes without end", {0x50, 0xEB, 0xFD}, GuestFaultKind::StackOverflow, "guard page below the 16384-byte stack", 0},
      {"null pointer", {0xA1, 0x10, 0x00, 0x00, 0x00}, GuestFaultKind::Unmapped,
       "load from 0x00000010, where nothing is mapped", 0},
      {"endless loop", {0xEB, 0xFE}, GuestFaultKind::BudgetExceeded, "the budget is 1000000", 0},
      {"divide by zero", {0x31, 0xC9, 0xF7, 0xF1}, GuestFaultKind::Exception, "vector 0", Anywhere},
      {"callee pops its arguments", {0xC2, 0x04, 0x00}, GuestFaultKind::BadReturn, "where the call left", Anywhere},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    GuestCode g(c.code);
    g.board->trace().record(board::TraceOp::IoWrite, 8, 0x80, 1);  // the trace stands at row 1
    try {
      g.cpu->call(GuestCode::At(0), {0});
      ADD_FAILURE() << "no fault";
    } catch (const board::GuestFault& f) {
      EXPECT_EQ(f.kind(), c.kind) << f.what();
      EXPECT_NE(std::string(f.what()).find(c.says), std::string::npos) << f.what();
      EXPECT_NE(std::string(f.what()).find(" EIP 0x"), std::string::npos) << f.what();
      EXPECT_NE(std::string(f.what()).find(", trace row 1"), std::string::npos) << f.what();
      if (c.eip != Anywhere) EXPECT_EQ(f.eip(), GuestCode::At(c.eip)) << f.what();
      EXPECT_EQ(f.traceRow(), 1u);
    }
    ASSERT_TRUE(g.cpu->fault().has_value());
    EXPECT_THROW(g.cpu->call(GuestCode::At(0), {}), board::GuestFault) << "a stopped image stays stopped";
  }
}

TEST(GuestFault, APointerTheImageHandsTheBoardMustLeadToMemory) {
  // push 0x10; call thunk; ret
  std::vector<uint8_t> code = {0x6A, 0x10, 0xB8};
  testsupport::Imm32(code, board::GuestCpu::ThunkBase + 4);
  for (uint8_t b : {0xFF, 0xD0, 0x59, 0xC3}) code.push_back(b);
  GuestCode g(code);
  g.cpu->addThunk([&](uint32_t esp) -> uint64_t { return g.cpu->read32(g.cpu->arg(esp, 0), "the test's record"); });
  try {
    g.cpu->call(GuestCode::At(0), {});
    ADD_FAILURE() << "no fault";
  } catch (const board::GuestFault& f) {
    EXPECT_EQ(f.kind(), GuestFaultKind::BadPointer);
    EXPECT_NE(std::string(f.what()).find("the test's record at 0x00000010 (4 bytes) is not memory"), std::string::npos)
        << f.what();
  }
}

// A service the bridge carries no arguments for (the module calls none today) must stop the image
// by name rather than reach the board's function with arguments the image never pushed.
TEST(GuestFault, AServiceWithoutABridgeStopsTheImageByName) {
  // mov eax,[esp+4]; mov eax,[eax]; push 0; push eax; call [eax+24+4*4] (GetBootMode); add esp,8; ret
  std::vector<uint8_t> code = {0x8B, 0x44, 0x24, 0x04, 0x8B, 0x00, 0x6A, 0x00, 0x50,
                               0xFF, 0x50, 0x28, 0x83, 0xC4, 0x08, 0xC3};
  GuestCode g(code);
  board::PiBridge bridge(*g.cpu);
  try {
    g.cpu->call(GuestCode::At(0), {bridge.guestServices()});
    ADD_FAILURE() << "no fault";
  } catch (const board::GuestFault& f) {
    EXPECT_EQ(f.kind(), GuestFaultKind::Unbridged);
    EXPECT_NE(std::string(f.what()).find("unbridged call: the PEI service GetBootMode has no 32-bit bridge"),
              std::string::npos)
        << f.what();
  }
}

}  // namespace
