// The shipped image on the board: placed and relocated where it executes in place, and booting
// to the same trace as the host build for a few settings sets and actions (scripts/image-compare
// runs the whole table as processes).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "board/emulator/ImageEmulator.h"
#include "board/emulator/LinkMap.h"
#include "board/flash/FlashDevice.h"
#include "emulator/ShippedImage.h"
#include "support/BoardFixture.h"
#include "support/CommandRun.h"
#include "tools/qelboard/BootActions.h"
#include "tools/qelboard/ImageBoot.h"

namespace {

uint32_t Word(const uint8_t* p, unsigned width) {
  uint32_t v = 0;
  std::memcpy(&v, p, width);
  return v;
}

TEST(ImageLoad, ThePeimFileSitsInFlashWithItsImageRebasedToWhereItRuns) {
  QEL_NEEDS_SHIPPED_IMAGE();
  auto b = testsupport::MakeBoard();
  qelboard::AttachImage(*b, {testsupport::ShippedImage(), "", 0});
  auto* image = b->component<board::ImageEmulator>();
  ASSERT_NE(image, nullptr);
  nlohmann::json r = image->report();
  EXPECT_EQ(r["file_address"], "0xFF010000");
  uint32_t base = std::stoul(r["image_base"].get<std::string>(), nullptr, 16);
  EXPECT_EQ(base % 32, 0u) << "on the image's section alignment";
  EXPECT_GT(base, 0xFF010000u);

  // The entry is where the link map puts QelEarlyVideoPeimEntry, moved with the image.
  std::optional<board::LinkMap> map = board::LinkMap::Read(testsupport::ShippedImageMap());
  ASSERT_TRUE(map);
  map->relocate(base);
  EXPECT_EQ(std::stoul(r["entry"].get<std::string>(), nullptr, 16), map->find("QelEarlyVideoPeimEntry").value());
  EXPECT_EQ(map->nearest(*map->find("SetMode") + 3), "SetMode+0x3");

  // Every address the relocations name now lies inside the image where it sits in flash.
  const uint8_t* flash = b->component<board::FlashDevice>()->contents().data();
  const uint8_t* pe = flash + (base - board::FlashDevice::Base);
  uint32_t optional = Word(pe + 0x3C, 4) + 24;
  uint32_t size = Word(pe + optional + 56, 4);
  EXPECT_EQ(Word(pe + optional + 28, 4), base) << "the header's image base";
  uint32_t relocRva = Word(pe + optional + 96 + 8 * 5, 4), relocSize = Word(pe + optional + 96 + 8 * 5 + 4, 4);
  ASSERT_GT(relocSize, 0u);
  unsigned moved = 0;
  for (uint32_t at = relocRva; at < relocRva + relocSize;) {
    uint32_t page = Word(pe + at, 4), length = Word(pe + at + 4, 4);
    ASSERT_GE(length, 8u);
    for (uint32_t e = at + 8; e < at + length; e += 2) {
      uint16_t entry = static_cast<uint16_t>(Word(pe + e, 2));
      if (entry >> 12 != 3) continue;
      uint32_t target = Word(pe + page + (entry & 0xFFF), 4);
      EXPECT_TRUE(target >= base && target - base < size) << std::hex << "relocated word 0x" << target;
      moved++;
    }
    at += length;
  }
  EXPECT_GT(moved, 50u);
}

// What a boot left for the comparison: every trace row and the state the report is made from.
struct BootRecord {
  std::vector<board::TraceEntry> rows;
  std::map<uint32_t, uint64_t> pcd;
  uint64_t mm7 = 0;
  double microseconds = 0;
  std::vector<uint8_t> port80;
  std::optional<EFI_STATUS> entry;
  nlohmann::json actions = nlohmann::json::array();
};

BootRecord Boot(std::initializer_list<std::pair<std::string, std::string>> settings,
                const std::vector<qelboard::Action>& actions, bool image) {
  board::BoardSettings s;
  for (const auto& [k, v] : settings) s.set(k, v);
  board::VirtualBoard b(s);
  if (image) qelboard::AttachImage(b, {testsupport::ShippedImage(), "", 0});
  b.boot();
  BootRecord r;
  for (const qelboard::Action& a : actions) {
    nlohmann::json entry;
    b.makeCurrent();
    if (!qelboard::RunPciAction(b, a, entry) && !qelboard::RunModeAction(b, a, entry) &&
        !qelboard::RunConsoleAction(b, a, entry)) {
      qelboard::RunStatusCodeAction(b, a, entry);
    }
    r.actions.push_back(entry);
  }
  r.rows = b.trace().entries();
  r.pcd = b.pcd().values();
  r.mm7 = b.processors().mm7(0);
  r.microseconds = b.clock().microseconds();
  r.port80 = b.port80().bytes();
  r.entry = b.entryStatus();
  return r;
}

struct IdentityCase {
  const char* name;
  std::initializer_list<std::pair<std::string, std::string>> settings;
  std::vector<qelboard::Action> actions;
};

TEST(ImageBootIdentity, TheImageMakesTheHostBuildsTraceRowForRow) {
  QEL_NEEDS_SHIPPED_IMAGE();
  const IdentityCase cases[] = {
      {"default", {}, {}},
      {"memory moves, late MP services, module's own pointer table",
       {{"pointer_table", "absent"}, {"pei.memory_discovered", "1"}, {"ppi.mp", "late"}},
       {}},
      {"console and status-code actions after a bus reset",
       {},
       {{"event", "bus-reset"}, {"print", "3,4,0x1F,Image"}, {"status", "1:0x03020000"}, {"clear", ""},
        {"set-mode", "mode3+"}}},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One board at a time: each then gets the arena at the same address.
    BootRecord native = Boot(c.settings, c.actions, false);
    BootRecord image = Boot(c.settings, c.actions, true);
    ASSERT_EQ(native.rows.size(), image.rows.size());
    for (size_t i = 0; i < native.rows.size(); i++) {
      const board::TraceEntry &n = native.rows[i], &m = image.rows[i];
      if (n.op != m.op || n.width != m.width || n.address != m.address || n.value != m.value) {
        ADD_FAILURE() << "first differing row " << i << ": " << board::TraceOpName(n.op) << " 0x" << std::hex
                      << n.address << "=0x" << n.value << " against " << board::TraceOpName(m.op) << " 0x"
                      << m.address << "=0x" << m.value;
        break;
      }
    }
    EXPECT_EQ(native.pcd, image.pcd);
    EXPECT_EQ(native.mm7, image.mm7);
    EXPECT_EQ(native.microseconds, image.microseconds);
    EXPECT_EQ(native.port80, image.port80);
    EXPECT_EQ(native.entry, image.entry);
    EXPECT_EQ(native.actions, image.actions);
  }
}

// The report's figures: the phases share out every instruction executed, each step of the
// bring-up gets its own, the logo's instructions are its own and not the policy's, and the stack
// figure is a measured depth inside the stack PEI gives a module.
TEST(ImageBootReport, PhasesShareOutTheInstructionsAndTheStackIsMeasured) {
  QEL_NEEDS_SHIPPED_IMAGE();
  struct Case {
    const char* name;
    std::initializer_list<std::pair<std::string, std::string>> settings;
    std::vector<const char*> phases;  // nonzero
  };
  const Case cases[] = {
      {"warm chip", {}, {"start_up", "chip_enable", "memory", "mode", "boot_screen", "logo"}},
      {"cold class 0x40, set B",
       {{"chip.memory_running", "0"}, {"chip.strap", "0x01000000"}},
       {"start_up", "chip_enable", "memory", "mode", "boot_screen", "logo"}},
      {"memory moved: the notification runs after the entry",
       {{"pointer_table", "absent"}, {"pei.memory_discovered", "1"}},
       {"start_up", "mode", "logo", "platform"}},
  };
  std::map<std::string, nlohmann::json> reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board::BoardSettings s;
    for (const auto& [k, v] : c.settings) s.set(k, v);
    board::VirtualBoard b(s);
    qelboard::AttachImage(b, {testsupport::ShippedImage(), "", 0});
    b.boot();
    nlohmann::json r = b.component<board::ImageEmulator>()->report();
    uint64_t sum = 0;
    for (const auto& [name, count] : r["instructions"]["phases"].items()) sum += count.get<uint64_t>();
    EXPECT_EQ(sum, r["instructions"]["total"].get<uint64_t>());
    for (const char* phase : c.phases) EXPECT_GT(r["instructions"]["phases"].value(phase, 0u), 0u) << phase;
    EXPECT_EQ(r["unattributed_accesses"], 0);
    EXPECT_EQ(r["fault"], nullptr);
    EXPECT_GT(r["max_stack_bytes"].get<uint32_t>(), 1024u) << "a depth measured, not a frame";
    EXPECT_LE(r["max_stack_bytes"].get<uint32_t>(), 8192u);
    reports[c.name] = r["instructions"]["phases"];
  }
  // Only the memory phase tells a warm chip from a cold one; the logo is most of the boot.
  const nlohmann::json &warm = reports["warm chip"], &cold = reports["cold class 0x40, set B"];
  EXPECT_GT(cold["memory"].get<uint64_t>(), 1000 * warm["memory"].get<uint64_t>());
  for (const char* phase : {"start_up", "chip_enable", "mode", "boot_screen", "logo"}) EXPECT_EQ(warm[phase], cold[phase]) << phase;
  EXPECT_GT(warm["logo"].get<uint64_t>(), 10 * warm["boot_screen"].get<uint64_t>());
}

// A guest that executes an undefined instruction: the boot stops with exit status 1 and one
// message naming EIP, the symbol, the fault and the trace row; report and screen are written.
TEST(ImageBootCommand, AnUndefinedInstructionStopsTheBootWithItsMessage) {
  QEL_NEEDS_SHIPPED_IMAGE();
  std::string dir = ::testing::TempDir() + "/qel-image-fault-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ifstream in(testsupport::ShippedImage(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<board::LinkMap> map = board::LinkMap::Read(testsupport::ShippedImageMap());
  ASSERT_TRUE(map);
  // The file offset of a symbol is its RVA (section alignment equals file alignment).
  uint32_t preferred = Word(reinterpret_cast<const uint8_t*>(bytes.data()) + Word(reinterpret_cast<const uint8_t*>(bytes.data()) + 0x3C, 4) + 24 + 28, 4);
  std::string clean = dir + "/clean.efi";
  std::ofstream(clean, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  uint32_t rva = *map->find("BringUpVideo") - preferred;
  bytes[rva] = 0x0F;
  bytes[rva + 1] = 0x0B;
  std::string image = dir + "/planted.efi";
  std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  testsupport::CommandRun run = testsupport::RunCommand(
      std::string(QEL_QELBOARD_PATH) + " boot --image " + image + " --image-map " + testsupport::ShippedImageMap() +
      " --report " + dir + "/r.json --screen " + dir + "/s.png --print 1,1,0xF0,never");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("qelboard: image fault: invalid opcode: the bytes 0F 0B are no instruction at EIP 0xFF"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("(BringUpVideo+0x0), trace row "), std::string::npos) << run.output;
  nlohmann::json report = nlohmann::json::parse(std::ifstream(dir + "/r.json"));
  EXPECT_EQ(report["image"]["fault"]["kind"], "invalid opcode");
  EXPECT_EQ(report["actions"].size(), 0u) << "nothing runs after the fault";
  EXPECT_EQ(report["entry_status"], -1);
  EXPECT_TRUE(std::filesystem::exists(dir + "/s.png"));

  run = testsupport::RunCommand(std::string(QEL_QELBOARD_PATH) + " boot --image " + dir + "/r.json");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("--image: " + dir + "/r.json"), std::string::npos) << run.output;
  run = testsupport::RunCommand(std::string(QEL_QELBOARD_PATH) + " boot --image " + clean + " --set-mode mode3+");
  EXPECT_EQ(run.status, 2) << "no link map beside the copy: SetMode cannot be found";
  EXPECT_NE(run.output.find("--set-mode on an image needs its link map"), std::string::npos) << run.output;
  std::filesystem::remove_all(dir);
}

}  // namespace
