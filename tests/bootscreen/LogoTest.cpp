// The full-screen logo on a board whose logo window holds hand-made strips. Each board boots with
// the logo switched off by setup, so that the test's own call is the only logo drawing in the
// trace slice it looks at.
#include <gtest/gtest.h>

#include "LogoSupport.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/Logo.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PeiServicesLib.h"

namespace {

using namespace logotest;

constexpr uint32_t DefaultBase = 0x91000000;

// What one logo call left behind: the frame rebuilt from its memory writes, the trace entries of
// that call alone, and the pool bytes between two PoolMark calls. That difference includes what
// the first mark itself allocated, so it is 8 and not 0 when the logo code takes nothing.
struct LogoRun {
  Frame frame;
  std::vector<board::TraceEntry> slice;
  uintptr_t poolTaken;
};

LogoRun BootThenShowLogo(const std::vector<uint8_t>& volume,
                         std::initializer_list<std::pair<std::string, std::string>> settings = {}) {
  auto b = BoardWithLogoVolume(volume, settings);
  b->boot();
  b->makeCurrent();
  // Read after the boot, so that the frame is rebuilt at the address the token holds when the logo
  // is drawn.
  uint32_t base = static_cast<uint32_t>(b->pcd().get(PCD_FRAME_BUFFER_BASE));
  uintptr_t poolBefore = PoolMark(*b);
  size_t mark = b->trace().size();
  // The fingerprint check is evaluated as an argument, inside the slice, so its flash reads are
  // recorded along with the drawing.
  ShowFullScreenLogo(b->pei().services(), LogoFingerprintMismatch(b->pei().services()));
  // The slice is cut before the second PoolMark, which keeps the test's own allocation out of it;
  // poolTaken is filled in on the next line.
  LogoRun run{Frame(base), b->trace().since(mark), 0};
  run.poolTaken = PoolMark(*b) - poolBefore;
  run.frame.apply(run.slice);
  return run;
}

// Boots draw no logo of their own: the setup turns it off.
const std::pair<std::string, std::string> NoBootLogo = {"var.QuorvinSetup.81", "0"};

TEST(LogoDrawing, EveryPixelIsWrittenOnceFromTheStoredRows) {
  LogoRun run = BootThenShowLogo(HandMadeLogoVolume(MatchingFingerprint()), {NoBootLogo});
  EXPECT_TRUE(run.frame.stray.empty()) << run.frame.stray.size() << " writes outside the frame";
  EXPECT_EQ(run.frame.pixelWrites, size_t{Width} * Height);
  // The write count alone could hide one pixel written twice and another missed. Distinct
  // addresses, the full count and no stray writes together prove one write per pixel.
  std::set<uint32_t> written;
  for (const auto& e : run.slice) {
    if (e.op == board::TraceOp::MemWrite) EXPECT_TRUE(written.insert(e.address).second);
  }
  // For example, pixel (300, 17) comes from strip 1, stored row 14: blue 0x2C, green 0xE1, red 2,
  // so 0x0002E12C.
  EXPECT_TRUE(LinesShow(run.frame, HandMadePixel, 0, Height - 1));
  // Pool is taken once for the whole picture, scratch and output together.
  EXPECT_GE(run.poolTaken, LOGO_SCRATCH_SIZE + LOGO_STRIP_OUTPUT_SIZE);
  // The margin covers the mark's own 8 bytes and allocation overhead, but is far too small for a
  // second pair of buffers.
  EXPECT_LT(run.poolTaken, LOGO_SCRATCH_SIZE + LOGO_STRIP_OUTPUT_SIZE + 64);
}

TEST(LogoDrawing, BlitConvertsStoredBytesAndTurnsRowsUpsideDown) {
  auto b = testsupport::MakeBoard();
  std::vector<uint8_t> rows(16 * 3072, 0);
  const uint8_t lastRow[] = {0x10, 0x20, 0x30}, firstRow[] = {0xA1, 0xB2, 0xC3};
  std::copy(std::begin(lastRow), std::end(lastRow), rows.begin() + 15 * 3072);
  std::copy(std::begin(firstRow), std::end(firstRow), rows.begin());
  rows[15 * 3072 + 3 * 1023] = 0xEE;  // last pixel of the top line

  // The base is read from the frame-buffer base token when the strip is drawn.
  b->pcd().set(PCD_FRAME_BUFFER_BASE, 0x92000000);
  size_t mark = b->trace().size();
  EXPECT_TRUE(BlitLogoStrip(rows.data(), 0, 32));
  auto slice = b->trace().since(mark);
  Frame frame(0x92000000);
  frame.apply(slice);
  EXPECT_TRUE(frame.stray.empty());
  EXPECT_EQ(frame.pixelWrites, 16u * 1024u);
  EXPECT_EQ(frame.at(0, 32), 0x00302010u);
  EXPECT_EQ(frame.at(1023, 32), 0x000000EEu);
  EXPECT_EQ(frame.at(0, 47), 0x00C3B2A1u);
  EXPECT_TRUE(LinesUntouched(frame, 0, 31));
  EXPECT_TRUE(LinesUntouched(frame, 48, Height - 1));
  // One 32-bit write per pixel, from (0, Y) onwards without gaps.
  uint32_t expected = 0x92000000 + 32 * 4096;
  for (const auto& e : slice) {
    if (e.op != board::TraceOp::MemWrite) continue;
    ASSERT_EQ(e.width, 32u);
    ASSERT_EQ(e.address, expected);
    // A line is 1024 pixels of 4 bytes, exactly the 4096-byte pitch, so the same step also leads
    // from the end of one line to the start of the next.
    expected += 4;
  }

  mark = b->trace().size();
  EXPECT_FALSE(BlitLogoStrip(nullptr, 0, 0));
  EXPECT_EQ(b->trace().since(mark).size(), 0u);
}

// A base from which a strip would run past 4 GiB would wrap the strip's lower lines into low
// memory; such a strip is not drawn. A strip that ends on the last byte below 4 GiB is drawn.
TEST(LogoDrawing, StripThatWouldWrapPast4GiBIsNotDrawn) {
  struct Case {
    uint32_t base;
    uint16_t y;
    bool drawn;
  };
  std::vector<uint8_t> rows(16 * 3072, 0x5A);
  // Only a sound base is drawn at: a multiple of 16 MiB whose 17 MiB window ends by 4 GiB.
  for (Case c : {Case{0xFE000000, 0, true}, Case{0xFE000000, 752, true}, Case{0xFF000000, 0, false},
                 Case{0xFFFF0000, 0, false}, Case{0xFFFF0004, 0, false}, Case{0xFFD00000, 752, false},
                 Case{0xFFD00004, 752, false}, Case{0xFFFFF000, 0, false}}) {
    auto b = testsupport::MakeBoard();
    b->pcd().set(PCD_FRAME_BUFFER_BASE, c.base);
    size_t mark = b->trace().size();
    BlitLogoStrip(rows.data(), 0, c.y);
    Frame frame(c.base);
    frame.apply(b->trace().since(mark));
    EXPECT_TRUE(frame.stray.empty()) << std::hex << c.base << " " << frame.stray.size();
    EXPECT_EQ(frame.pixelWrites, c.drawn ? 16u * 1024u : 0u) << std::hex << c.base;
  }
}

struct BrokenStripCase {
  const char* what;
  unsigned strip;
  std::function<std::vector<uint8_t>(unsigned)> file;  // empty result: the file is left out
};

// Keeps the name the strip table gives this strip, so the lookup still finds the file and only its
// body is at fault.
std::vector<uint8_t> StripFile(unsigned strip, std::vector<uint8_t> body) {
  board::FfsFileLayout file;
  file.name = LogoStripTable[strip].FileName;
  file.body = std::move(body);
  return board::BuildFfsFile(file);
}

const BrokenStripCase BrokenStrips[] = {
    {"strip 20 missing", 20, [](unsigned) { return std::vector<uint8_t>{}; }},
    {"first strip missing", 0, [](unsigned) { return std::vector<uint8_t>{}; }},
    {"strip that decodes four bytes short", 33,
     [](unsigned k) {
       // The stream is complete and decodes without error; only the length of the result differs
       // from a full strip.
       return StripFile(k, board::LzmaSection(HandMadeStripContent(k, LOGO_STRIP_OUTPUT_SIZE - 4)));
     }},
    {"strip without a GUID-defined section", 7,
     [](unsigned k) { return StripFile(k, board::RawSection(HandMadeStripContent(k))); }},
    {"strip whose stream is cut short", 47,
     [](unsigned k) {
       // A copy, because the list of strip files is built once and shared by the other tests.
       std::vector<uint8_t> file = HandMadeStripFiles()[k];
       file.resize(file.size() / 2);
       // File and section sizes agree with what is left: only the stream itself ends early.
       board::PutLe(file, 20, file.size(), 3);
       // The file header takes 24 bytes with its size at offset 20, and the section's size follows
       // at 24. A file cut to 500 bytes gets the sizes 500 and 476.
       board::PutLe(file, 24, file.size() - 24, 3);
       return file;
     }},
};

// GoogleTest finds this overload through the parameter's type and prints the description instead
// of the raw bytes of the struct.
void PrintTo(const BrokenStripCase& c, std::ostream* os) { *os << c.what; }

class LogoBrokenStrip : public ::testing::TestWithParam<BrokenStripCase> {};

TEST_P(LogoBrokenStrip, StripsAboveStayAndLinesBelowKeepWhatTheyHeld) {
  const BrokenStripCase& c = GetParam();
  LogoRun run = BootThenShowLogo(
      HandMadeLogoVolume(MatchingFingerprint(), {{c.strip, c.file(c.strip)}}), {NoBootLogo});
  // For strip 0 the last line would be 0 - 1 in unsigned arithmetic, a huge number that sends the
  // comparison far past the frame.
  if (c.strip > 0) EXPECT_TRUE(LinesShow(run.frame, HandMadePixel, 0, 16 * c.strip - 1));
  EXPECT_TRUE(LinesUntouched(run.frame, 16 * c.strip, Height - 1));
  EXPECT_TRUE(run.frame.stray.empty());
}

// Cases are named by index because the descriptions contain spaces, which test names may not.
INSTANTIATE_TEST_SUITE_P(Logo, LogoBrokenStrip, ::testing::ValuesIn(BrokenStrips),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

struct FingerprintCase {
  const char* what;
  std::optional<board::LogoFingerprint> fingerprint;
  bool mainVolume;
  bool drawn;
  bool mainWindowRead;
};

// Without a fingerprint file nothing is drawn. With the flag false the value is not compared, so
// 0x1234 passes even with no main volume. With the flag true, the default logo file must exist and
// its value must be equal.
const FingerprintCase Fingerprints[] = {
    {"no fingerprint file", std::nullopt, true, false, false},
    {"unchecked, no default logo file", board::LogoFingerprint{0x1234, false}, false, true, false},
    {"checked and equal", MatchingFingerprint(), true, true, true},
    {"checked, one bit off",
     board::LogoFingerprint{static_cast<uint16_t>(MatchingFingerprint().value ^ 0x0100), true},
     true, false, true},
    {"checked, no default logo file", MatchingFingerprint(), false, false, true},
};

void PrintTo(const FingerprintCase& c, std::ostream* os) { *os << c.what; }

class LogoFingerprint : public ::testing::TestWithParam<FingerprintCase> {};

TEST_P(LogoFingerprint, DecidesWhetherThePictureIsDrawn) {
  const FingerprintCase& c = GetParam();
  std::vector<uint8_t> volume = HandMadeLogoVolume(c.fingerprint);
  // Both boards below are built from this one list, so the decision alone and the full drawing are
  // tested under the same settings.
  auto settings = {NoBootLogo, std::pair<std::string, std::string>{
                                   "flash.main", c.mainVolume ? "builtin" : "absent"}};
  auto b = BoardWithLogoVolume(volume, settings);
  b->boot();
  b->makeCurrent();
  size_t mark = b->trace().size();
  EXPECT_EQ(LogoFingerprintMismatch(b->pei().services()), c.drawn ? FALSE : TRUE);
  // Only whether the main window was read matters here, not how often.
  EXPECT_EQ(ReadsIn(b->trace().since(mark), MAIN_FIRMWARE_WINDOW_START, MAIN_FIRMWARE_WINDOW_END) > 0,
            c.mainWindowRead);

  LogoRun run = BootThenShowLogo(volume, settings);
  if (c.drawn) {
    EXPECT_TRUE(LinesShow(run.frame, HandMadePixel, 0, Height - 1));
  } else {
    EXPECT_EQ(run.frame.pixelWrites, 0u);
    // These 8 bytes are the one-byte allocation of the first PoolMark.
    EXPECT_EQ(run.poolTaken, 8u) << "no pool is taken for a picture that is not drawn";
  }
  EXPECT_EQ(ReadsIn(run.slice, MAIN_FIRMWARE_WINDOW_START, MAIN_FIRMWARE_WINDOW_END) > 0,
            c.mainWindowRead);
}

INSTANTIATE_TEST_SUITE_P(Logo, LogoFingerprint, ::testing::ValuesIn(Fingerprints),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

struct PoolCase {
  const char* what;
  uint32_t poolSpace;
  bool drawn;
};

void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.what; }

class LogoPool : public ::testing::TestWithParam<PoolCase> {};

// Too little pool must give no picture at all, not a partial one. poolTaken is not checked, since
// PoolMark returns 0 when its own allocation fails and the difference would then mean nothing.
TEST_P(LogoPool, PictureNeedsBothBuffers) {
  LogoRun run = BootThenShowLogo(HandMadeLogoVolume(MatchingFingerprint()),
                                 {NoBootLogo, {"pei.pool_space", std::to_string(GetParam().poolSpace)}});
  EXPECT_EQ(run.frame.pixelWrites, GetParam().drawn ? size_t{Width} * Height : 0u);
}

// The first two sizes are one byte short of the scratch buffer and of both buffers together. The
// last has 64 bytes to spare because the first PoolMark draws on the same pool before the logo
// does.
INSTANTIATE_TEST_SUITE_P(Logo, LogoPool,
                         ::testing::Values(
                             PoolCase{"no room for the scratch", LOGO_SCRATCH_SIZE - 1, false},
                             PoolCase{"no room for the output",
                                      LOGO_SCRATCH_SIZE + LOGO_STRIP_OUTPUT_SIZE - 1, false},
                             PoolCase{"room for both", LOGO_SCRATCH_SIZE + LOGO_STRIP_OUTPUT_SIZE + 64,
                                      true}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
