// The module's shipped form: the PE32 checks that execute in place needs, rebasing by the base
// relocations, and the PEIM FFS file that qelboard pack-peim writes, read back field by field and
// by an independent PI reader (UEFIExtract) inside a volume.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "board/flash/FirmwareVolumeBuilder.h"
#include "fonts/TempDirectory.h"
#include "support/CommandRun.h"
#include "support/CraftedPe.h"
#include "tools/qelboard/PeImage.h"
#include "tools/qelboard/PeimFile.h"

namespace {

namespace fs = std::filesystem;
using board::GetLe;
using board::PutLe;
using qelboard::PeImage;
using testsupport::CraftedPe;

// Each case plants a single fault in a fresh image and expects exactly one problem that names it.
// A check that also fires on the consequences of another fault therefore breaks this test, even if
// its message is right.
TEST(PeImageChecks, EachFaultThatBreaksExecuteInPlaceIsNamed) {
  struct Case {
    const char* fault;
    // Changes the description of the image before bytes() turns it into a file. The lambdas in the
    // table capture nothing, which is what lets them convert to this plain function pointer.
    void (*plant)(CraftedPe&);
    const char* says;
  } cases[] = {
      {"x64 machine", [](CraftedPe& p) { p.machine = 0x8664; }, "not IA-32"},
      {"application subsystem", [](CraftedPe& p) { p.subsystem = 10; }, "boot-service driver"},
      {"writable data", [](CraftedPe& p) { p.rdataCharacteristics |= 0x80000000u; }, ".rdata is writable"},
      {"an import", [](CraftedPe& p) { p.importSize = 0x28; }, "imports"},
      {"no relocations", [](CraftedPe& p) { p.withRelocations = false; }, "no base relocations"},
      {"file alignment 512", [](CraftedPe& p) { p.fileAlignment = 512; }, "differs from file alignment"},
      {"section moved in the file", [](CraftedPe& p) { p.rdataRawOffset = 0x1E0; }, "but RVA"},
      // Header fields that packing and rebasing rely on.
      {"image size of 4 GiB", [](CraftedPe& p) { p.sizeOfImage = 0xFFFFFFE0u; }, "is more than the file's 0x240 bytes"},
      {"alignments of 2 GiB", [](CraftedPe& p) { p.sectionAlignment = p.fileAlignment = 0x80000000u; },
       "is not a power of two up to 0x10000"},
      {"headers reaching into .text", [](CraftedPe& p) { p.sizeOfHeaders = CraftedPe::Text + 0x20; }, "header size"},
      {"relocations said to be stripped", [](CraftedPe& p) { p.fileCharacteristics |= 1; }, "stripped"},
      {"relocation block of size 0", [](CraftedPe& p) { p.blockSize = 0; }, "has size 0x0"},
      {"relocation block past its table", [](CraftedPe& p) { p.blockSize = 0x20; }, "has size 0x20"},
      {"relocation block of an odd size", [](CraftedPe& p) { p.blockSize = 10; }, "has size 0xA"},
      {"unknown relocation type", [](CraftedPe& p) { p.relocationType = 5; }, "has type 5"},
      {"64-bit relocation", [](CraftedPe& p) { p.relocationType = 10; }, "has type 10"},
      {"page outside the image", [](CraftedPe& p) { p.blockPageRva = 0x10000; }, "names page RVA 0x10000, outside"},
      {"address past the stored bytes", [](CraftedPe& p) { p.lastEntry = 0x3000 | (CraftedPe::End - 2); },
       "lie in no stored section"},
      {"the table moving itself", [](CraftedPe& p) { p.lastEntry = 0x3000 | (CraftedPe::Reloc + 2); },
       "inside the relocation table itself"},
      {"an address moved twice", [](CraftedPe& p) { p.lastEntry = 0x3000 | (CraftedPe::AddressSlot + 2); },
       "touch the same bytes"},
  };
  // The unchanged image must have no problems at all; otherwise the single problem expected in
  // each case could not be put down to its planted fault.
  EXPECT_TRUE(PeImage(CraftedPe{}.bytes()).executeInPlaceProblems(CraftedPe::Entry).empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    CraftedPe crafted;
    c.plant(crafted);
    std::vector<std::string> problems = PeImage(crafted.bytes()).executeInPlaceProblems(CraftedPe::Entry);
    // This has to stop the test when it fails, because the next line reads problems[0].
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(c.says), std::string::npos) << problems[0];
  }
  // An image size off the alignment also cuts into the last section: both are named.
  CraftedPe unaligned;
  // With .reloc ending at 0x240, the size becomes 0x23C. That is no multiple of 0x20, and it
  // leaves the last 4 bytes of .reloc outside the image.
  unaligned.sizeOfImage = CraftedPe::End - 4;
  std::vector<std::string> both = PeImage(unaligned.bytes()).executeInPlaceProblems(CraftedPe::Entry);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NE(both[0].find("is not a whole number of sections' alignment 0x20"), std::string::npos) << both[0];
  EXPECT_NE(both[1].find("section .reloc at RVA 0x220..0x240"), std::string::npos) << both[1];
  // The entry is compared exactly: an expected address a single byte away from the image's own is
  // already a problem.
  std::vector<std::string> problems = PeImage(CraftedPe{}.bytes()).executeInPlaceProblems(CraftedPe::Entry + 1);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("not the module entry"), std::string::npos);
}

TEST(PeImageChecks, TruncatedOrForeignFilesAreRefused) {
  std::vector<uint8_t> good = CraftedPe{}.bytes();
  // The cuts go from an empty file, through the bare two-letter signature, to one at 0x210. That
  // last one still holds the entry at 0x1D0 but ends before .reloc at 0x220, so a section lies
  // outside the file.
  std::vector<std::vector<uint8_t>> bad = {{}, {'M', 'Z'}, std::vector<uint8_t>(good.begin(), good.begin() + 0x150),
                                           std::vector<uint8_t>(good.begin(), good.begin() + 0x210)};
  std::vector<uint8_t> elf = good;
  // Only the first byte changes, so the signature is the sole reason for refusing this otherwise
  // whole file.
  elf[0] = 0x7F;
  bad.push_back(elf);
  for (const auto& bytes : bad) {
    SCOPED_TRACE(bytes.size());
    EXPECT_THROW(PeImage{bytes}, qelboard::PeFormatError);
  }
}

// Every byte of the headers, tables and relocations set to a hostile value: the image is refused
// with an error or handled; nothing reads or writes outside the file (the sanitizer build sees it).
TEST(PeImageChecks, HostileBytesAreRefusedOrHandled) {
  std::vector<uint8_t> good = CraftedPe{}.bytes();
  size_t handled = 0;
  for (size_t at = 0; at < good.size(); at++) {
    // The values are zero, one, both sides of the sign bit, and all bits set. In the top byte of a
    // little-endian field they make sizes and offsets huge, which is where sums can wrap around.
    for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<uint8_t> bytes = good;
      bytes[at] = value;
      try {
        // Any step may throw one of the three exception types caught below; another type escapes
        // and fails the test.
        PeImage image(bytes);
        // The list of problems is ignored on purpose. Packing goes ahead even when the checks
        // object, so BuildPeimFile has to cope with the damaged image by itself, and the address
        // given makes it rebase as well.
        image.executeInPlaceProblems(CraftedPe::Entry);
        qelboard::PeimFile file = qelboard::BuildPeimFile(image, 0x00820000);
        EXPECT_EQ(file.bytes.size() % 4, 0u) << "sections end 4-byte aligned";
        handled++;
      } catch (const qelboard::PeFormatError&) {
      } catch (const std::invalid_argument&) {
      } catch (const std::length_error&) {
      }
    }
  }
  // Guards against a loop that proves nothing because every image is refused. Some must get
  // through, since writing 0x00 over a byte that is already zero leaves the image unchanged.
  EXPECT_GT(handled, 0u);
}

TEST(PeImageRebase, MovesExactlyTheRelocatedAddresses) {
  PeImage image(CraftedPe{}.bytes());
  image.rebase(0x00820000);
  const std::vector<uint8_t>& moved = image.bytes();
  EXPECT_EQ(GetLe(moved, CraftedPe::AddressSlot, 4), 0x00820000u + CraftedPe::Rdata);
  // This constant in the code has no relocation entry, so it must survive the move even though it
  // could pass for an address.
  EXPECT_EQ(GetLe(moved, CraftedPe::Text + 0x0C, 4), 0x11223344u);
  EXPECT_EQ(image.imageBase(), 0x00820000u);
  // Parsing the moved bytes again reads the base from the stored header, not from what the first
  // object remembers.
  EXPECT_EQ(PeImage(moved).imageBase(), 0x00820000u) << "the header says where the image now is";
  std::vector<uint8_t> original = CraftedPe{}.bytes();
  size_t differing = 0;
  for (size_t i = 0; i < moved.size(); i++) differing += moved[i] != original[i];
  // Two 4-byte fields may change, which makes 8 bytes. It is an upper bound because a byte of the
  // new value can equal the old one.
  EXPECT_LE(differing, 8u) << "only the image base and the one address change";

  // A table that cannot be followed leaves the image as it was.
  for (uint16_t lastEntry : {uint16_t{0xA000 | CraftedPe::Text}, uint16_t{0x3000 | (CraftedPe::AddressSlot + 1)}}) {
    // An entry holds its type in the top 4 bits and its offset in the page in the low 12. The
    // first value is thus type 10, a 64-bit address, and the second is type 3 starting one byte
    // into an address that an earlier entry already moves.
    CraftedPe bad;
    bad.lastEntry = lastEntry;
    PeImage badImage(bad.bytes());
    EXPECT_THROW(badImage.rebase(0x00820000), qelboard::PeFormatError);
    // The faulty entry comes last, after a good one. Rebasing must therefore check the whole table
    // before it writes, or the address of the good entry would already be changed here.
    EXPECT_EQ(badImage.bytes(), bad.bytes());
    EXPECT_EQ(badImage.imageBase(), CraftedPe::ImageBase);
  }
}

// One section of an FFS file: `offset` is where its 4-byte header starts, counted from the start
// of the file, and `size` includes that header.
struct SectionView {
  uint8_t type;
  size_t offset, size;
};

// Walks the sections by their own headers, a 3-byte little-endian length followed by a type byte,
// independently of the code that wrote them. The end comes from the size in the file header, so a
// wrong size shows up as a wrong number of sections.
std::vector<SectionView> SectionsOf(const std::vector<uint8_t>& file) {
  std::vector<SectionView> sections;
  size_t size = GetLe(file, FFS_FILE_SIZE_OFFSET, 3);
  for (size_t at = FFS_FILE_HEADER_SIZE; at + 4 <= size;) {
    size_t length = GetLe(file, at, 3);
    sections.push_back({file[at + 3], at, length});
    // A length below 4 cannot even cover the section header, and a length of 0 would keep the walk
    // in place forever. The section is already in the list, so the tests still see it.
    if (length < 4) break;
    // Sections start on 4-byte boundaries and the padding is not part of the length. A 22-byte
    // section at 24 ends at 46, so the next one starts at 48.
    at = (at + length + 3) & ~size_t{3};
  }
  return sections;
}

// Adds bytes modulo 256. A stored checksum is the value that brings this sum to 0 over the bytes
// it covers, itself included.
uint8_t Sum8(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; i++) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

TEST(PeimFileLayout, SectionsChecksumsAndDependency) {
  // Without an address the file can end up anywhere, so the image is not rebased and the file has
  // to ask for its alignment through its attributes.
  qelboard::PeimFile file = qelboard::BuildPeimFile(PeImage(CraftedPe{}.bytes()), std::nullopt);
  const std::vector<uint8_t>& bytes = file.bytes;
  EXPECT_EQ(std::memcmp(bytes.data(), &QelEarlyVideoPeimFileGuid, 16), 0);
  EXPECT_EQ(bytes[FFS_FILE_TYPE_OFFSET], 0x06);
  EXPECT_EQ(GetLe(bytes, FFS_FILE_SIZE_OFFSET, 3), bytes.size());
  // The three lowest state bits stand for header begun, header valid and data valid. They are
  // stored inverted, because erased flash reads as ones: 0xFF without 0x07 is 0xF8.
  EXPECT_EQ(bytes[FFS_FILE_STATE_OFFSET], 0xF8);
  std::vector<uint8_t> header(bytes.begin(), bytes.begin() + FFS_FILE_HEADER_SIZE);
  // The header checksum is defined with the data checksum and the state taken as zero, so both are
  // cleared in a copy before summing. The byte before this one, the header checksum itself, stays
  // in the sum.
  header[FFS_FILE_INTEGRITY_CHECK_OFFSET + 1] = 0;
  header[FFS_FILE_STATE_OFFSET] = 0;
  EXPECT_EQ(Sum8(header.data(), header.size()), 0) << "header checksum";
  // Addition binds tighter than &, so the mask applies to the whole sum. It is needed because the
  // operands are widened to int: 0x30 + 0xD0 gives 0x100, which is 0 only after masking.
  EXPECT_EQ(Sum8(bytes.data() + FFS_FILE_HEADER_SIZE, bytes.size() - FFS_FILE_HEADER_SIZE) +
                bytes[FFS_FILE_INTEGRITY_CHECK_OFFSET + 1] & 0xFF, 0) << "data checksum";

  std::vector<SectionView> sections = SectionsOf(bytes);
  ASSERT_EQ(sections.size(), 4u);
  // The types in order are PEI dependency, raw, PE32 and user interface name, the same four that
  // UEFIExtract must list further down.
  EXPECT_EQ(sections[0].type, 0x1B);
  EXPECT_EQ(sections[1].type, 0x19);
  EXPECT_EQ(sections[2].type, 0x10);
  EXPECT_EQ(sections[3].type, 0x15);
  // PUSH the PCD database PPI, END.
  ASSERT_EQ(sections[0].size, 4u + 18u);
  EXPECT_EQ(bytes[sections[0].offset + 4], 0x02);
  EXPECT_EQ(std::memcmp(bytes.data() + sections[0].offset + 5, &PcdPpiGuid, 16), 0);
  EXPECT_EQ(bytes[sections[0].offset + 21], 0x08);
  // imageOffset counts from the start of the file to the image itself, just past the 4-byte header
  // of the PE32 section.
  EXPECT_EQ(sections[2].offset + 4, file.imageOffset);
  EXPECT_TRUE(std::equal(bytes.begin() + file.imageOffset, bytes.begin() + file.imageOffset + CraftedPe::End,
                         CraftedPe{}.bytes().begin()))
      << "without a place the image is stored unchanged";
  // The data is 32-byte aligned from the file's data, and the file asks for 128-byte alignment.
  EXPECT_EQ((file.imageOffset - FFS_FILE_HEADER_SIZE) % 32, 0u);
  // Bit 0x40 says that the data checksum is in use, and the alignment code sits from bit 3 up,
  // where code 2 means 128 bytes. Together they give 0x50.
  EXPECT_EQ(bytes[FFS_FILE_ATTRIBUTES_OFFSET], 0x40 | (2 << 3));
  const char16_t name[] = u"QelEarlyVideoPeim";
  // sizeof counts the terminating null, which is stored too: 17 characters and the null take 36
  // bytes, so the section is 40 bytes long.
  ASSERT_EQ(sections[3].size, 4 + sizeof name);
  EXPECT_EQ(std::memcmp(bytes.data() + sections[3].offset + 4, name, sizeof name), 0);
}

TEST(PeimFileLayout, AtItsPlaceTheImageIsAlignedAndRebasedThere) {
  // The first four addresses cover every 8-byte step within 32 bytes, so the image needs a
  // different offset in the file for each of them. The last one has its top bit set, as addresses
  // in flash below 4 GiB do.
  for (uint32_t fileAddress : {0x00820000u, 0x00820008u, 0x00820010u, 0x00820018u, 0xFFF00000u}) {
    SCOPED_TRACE(fileAddress);
    qelboard::PeimFile file = qelboard::BuildPeimFile(PeImage(CraftedPe{}.bytes()), fileAddress);
    ASSERT_TRUE(file.imageAddress.has_value());
    EXPECT_EQ(*file.imageAddress, fileAddress + file.imageOffset);
    EXPECT_EQ(*file.imageAddress % 32, 0u);
    EXPECT_EQ(file.bytes[FFS_FILE_ATTRIBUTES_OFFSET], 0x40) << "no alignment asked: the place is fixed";
    std::vector<uint8_t> image(file.bytes.begin() + file.imageOffset,
                               file.bytes.begin() + file.imageOffset + CraftedPe::End);
    EXPECT_EQ(PeImage(image).imageBase(), *file.imageAddress);
    // The relocated address must follow the place of the image, not that of the file, which starts
    // imageOffset bytes earlier.
    EXPECT_EQ(GetLe(image, CraftedPe::AddressSlot, 4), *file.imageAddress + CraftedPe::Rdata);
    EXPECT_EQ(SectionsOf(file.bytes).size(), 4u);
  }
  // A file must start on an 8-byte boundary, and this address is 4 past one.
  EXPECT_THROW(qelboard::BuildPeimFile(PeImage(CraftedPe{}.bytes()), 0x00820004u), std::invalid_argument);
  // This address is aligned, but only 0x100 bytes remain below 4 GiB, fewer than the 0x240 bytes
  // of the image alone.
  EXPECT_THROW(qelboard::BuildPeimFile(PeImage(CraftedPe{}.bytes()), 0xFFFFFF00u), std::invalid_argument);
}

using testsupport::CommandRun;
using testsupport::RunCommand;

class PackPeim : public qel::test::TempDirectoryTest {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before its path is handed to a command. Images that must exist side by side need different
  // names, since the default one is overwritten.
  std::string WriteImage(const std::vector<uint8_t>& bytes, const std::string& name = "image.efi") {
    std::ofstream(PathOf(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return PathOf(name);
  }
  std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Only builds the command line; the caller runs it.
  std::string Qelboard(const std::string& arguments) { return std::string(QEL_QELBOARD_PATH) + " " + arguments; }
};

TEST_F(PackPeim, CommandExitStatuses) {
  std::string image = WriteImage(CraftedPe{}.bytes());
  CraftedPe x64, unmovable;
  x64.machine = 0x8664;
  unmovable.withRelocations = false;
  std::string x64Image = WriteImage(x64.bytes(), "x64.efi"), unmovableImage = WriteImage(unmovable.bytes(), "fixed.efi");
  // A fault in the image is the finding check-pe exists to report, so it exits with 1, but for
  // pack-peim it is unusable input and exits with 2. An unwritable output is 1, while a missing
  // image or a bad base is 2.
  struct Case {
    std::string arguments;
    int status;
    const char* says;
  } cases[] = {
      {"check-pe --image " + image + " --entry-rva 0x1D0", 0, "reloc 32 bytes"},
      {"check-pe --image " + image + " --entry-rva 0x1D4", 1, "not the module entry"},
      {"check-pe --image " + PathOf("missing.efi"), 2, "cannot read"},
      {"pack-peim --image " + image + " --output " + PathOf("a.ffs") + " --base 0x820000", 0, "rebased to 0x00820"},
      {"pack-peim --image " + image + " --output " + PathOf("a.ffs") + " --base 0x820004", 2, "8-byte aligned"},
      {"pack-peim --image " + image + " --output " + PathOf("a.ffs") + " --base 0x1FFFFFFFF", 2, "32-bit address"},
      {"pack-peim --image " + image + " --output " + PathOf("no/such/dir/a.ffs"), 1, "cannot write"},
      // Packing runs check-pe's checks first, with or without a place to rebase to.
      {"pack-peim --image " + x64Image + " --output " + PathOf("b.ffs"), 2, "not IA-32"},
      {"pack-peim --image " + unmovableImage + " --output " + PathOf("b.ffs") + " --base 0x820000", 2,
       "no base relocations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    CommandRun run = RunCommand(Qelboard(c.arguments));
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  // Both refused packings name this output, so it must not exist after either of them.
  EXPECT_FALSE(fs::exists(PathOf("b.ffs"))) << "a refused image leaves no file";
}

// UEFIExtract reads volumes, not lone files: the packed file goes into a one-file volume of the
// board's own builder, where the reader must find a valid PEIM with all four sections.
TEST_F(PackPeim, UefiExtractListsThePeimInAVolume) {
  const char* extract = "/usr/bin/UEFIExtract";
  if (access(extract, X_OK) != 0) {
    GTEST_SKIP() << "UEFIExtract is not installed (Debian package uefitool-cli; scripts/setup installs it)";
  }
  // The file lands right after the volume header; the volume sits at 0xFFF00000 in flash.
  uint32_t fileAddress = 0xFFF00000u + board::VolumeHeaderLength;
  // The longest text is "0x" with 8 digits and the null, 11 characters.
  char base[16];
  std::snprintf(base, sizeof base, "0x%X", fileAddress);
  CommandRun packed = RunCommand(Qelboard("pack-peim --image " + WriteImage(CraftedPe{}.bytes()) + " --output " +
                                   PathOf("peim.ffs") + " --base " + base));
  ASSERT_EQ(packed.status, 0) << packed.output;
  board::FirmwareVolumeBuilder builder(board::FileSystem::Ffs2);
  builder.addFileBytes(Read(PathOf("peim.ffs")));
  // The image was rebased for this very offset. If the builder placed the file elsewhere, its
  // addresses would be wrong although the volume could still be read.
  ASSERT_EQ(builder.fileOffsets().front(), board::VolumeHeaderLength);
  std::vector<uint8_t> volume = builder.build();
  std::ofstream(PathOf("peim.fv"), std::ios::binary)
      .write(reinterpret_cast<const char*>(volume.data()), static_cast<std::streamsize>(volume.size()));

  CommandRun report = RunCommand(std::string(extract) + " " + PathOf("peim.fv") + " report");
  ASSERT_EQ(report.status, 0) << report.output;
  std::string text;
  {
    std::ifstream in(PathOf("peim.fv") + ".report.txt");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(text.find("PEI module"), std::string::npos) << text;
  // The GUID is written out here, so a change to the module's file GUID has to be repeated in this
  // text. The name after it comes from the user interface section.
  EXPECT_NE(text.find("6CEC4D73-B2D6-496E-9C0E-4784AFBF3C1A | QelEarlyVideoPeim"), std::string::npos) << text;
  for (const char* section : {"PEI dependency", "Raw", "PE32 image", "UI"}) {
    EXPECT_NE(text.find(std::string("Section         | ") + section), std::string::npos) << section;
  }
  CommandRun all = RunCommand(std::string(extract) + " " + PathOf("peim.fv") + " all");
  ASSERT_EQ(all.status, 0) << all.output;
  fs::path file;
  std::string listing;
  // The order of a directory walk is unspecified, so the entry is picked by name. The paths are
  // collected only to explain a failure.
  for (const auto& entry : fs::recursive_directory_iterator(PathOf("peim.fv") + ".dump")) {
    listing += entry.path().string() + "\n";
    if (entry.path().filename() == "0 QelEarlyVideoPeim") file = entry.path();
  }
  ASSERT_FALSE(file.empty()) << listing;
  // `file` is the directory that the reader made for the PEIM, with the details in a text file
  // inside it.
  std::ifstream in(file / "info.txt");
  std::string info{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(info.find("Header checksum"), std::string::npos) << info;
  // Finding no "invalid" means something only because the line above has shown that the checksum
  // was reported at all.
  EXPECT_EQ(info.find("invalid"), std::string::npos) << info;
}

}  // namespace
