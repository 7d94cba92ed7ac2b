// The temporary package file, its resume record and the digest, on real files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/address_uses.h"
#include "engine/file_digest.h"
#include "engine/package_file.h"
#include "engine/resume_record.h"
#include "engine_temp_dir.h"
#include "platform/os/memory.h"
#include "platform/os/sized_file.h"

using namespace ns_NUK;
using enginetest::ReadAll;
using enginetest::TempDir;
using enginetest::WriteAll;

namespace {

// Eight bytes, least significant first; Le64(2) is 0x02 followed by seven zero bytes. Negative
// values go through their two's complement.
std::string Le64(int64_t v) {
  std::string out;
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xff));
  return out;
}

// Builds a record by hand, entry pairs then the count last. This lets tests write counts and
// entries that EncodeResumeRecord would never produce.
std::string Record(const std::vector<RangeEntry>& entries, int64_t n) {
  std::string out;
  for (const auto& e : entries) out += Le64(e.first) + Le64(e.second);
  return out + Le64(n);
}

}  // namespace

TEST(ResumeRecordTest, WrittenThroughTheFileAndReadBack) {
  TempDir dir;
  const std::string path = dir.File("p.bin.~P2S");
  int error = 0;
  // The package occupies bytes 0..999; the record goes after it at offset 1000.
  ASSERT_EQ(CreateSizedFile(path, 1000, error), kSizedOk);
  PackageFile file;
  ASSERT_TRUE(file.OpenForWrite(path));
  const std::string big = EncodeResumeRecord({{300, 499}, {600, 999}, {100, 120}});
  // WriteAndEnd writes at the offset and ends the file right after the written bytes.
  ASSERT_EQ(file.WriteAndEnd(1000, big.size(), big.data()), static_cast<int64_t>(big.size()));
  // A shorter record replaces the longer one without leaving its tail behind.
  const std::string rec = EncodeResumeRecord({{300, 499}, {600, 999}});
  ASSERT_EQ(file.WriteAndEnd(1000, rec.size(), rec.data()), static_cast<int64_t>(rec.size()));
  file.CloseFile();

  const std::string bytes = ReadAll(path);
  // 1040 = 1000 package bytes + two 16-byte entries + the 8-byte count. The longer record's third
  // entry is gone.
  ASSERT_EQ(bytes.size(), 1040u);
  EXPECT_EQ(bytes.substr(1000), Le64(300) + Le64(499) + Le64(600) + Le64(999) + Le64(2));

  std::map<int64_t, int64_t> ranges;
  ASSERT_TRUE(LoadResumeRecord(path, 1000, ranges));
  EXPECT_EQ(ranges, (std::map<int64_t, int64_t>{{300, 499}, {600, 999}}));
  // The record's ranges are the bytes still missing: 200 + 400 bytes, so 1000 - 600 = 400 are
  // kept.
  EXPECT_EQ(CachedBytes(1000, ranges), 1000 - 200 - 400);
}

TEST(ResumeRecordTest, UnsoundRecordsAreIgnored) {
  const int64_t total = 1000;
  struct Case {
    const char* name;
    std::string trailer;
  } cases[] = {
      {"no record", ""},
      {"zero entries", Le64(0)},
      {"negative count", Le64(-3)},
      {"count beyond the file", Record({{0, 10}}, 7)},
      {"truncated entry", Record({{0, 10}}, 1).substr(4)},
      {"reversed entry", Record({{50, 10}}, 1)},
      {"negative first byte", Record({{-100, 10}}, 1)},
      {"last byte past the file", Record({{900, 1000}}, 1)},
      {"more than the file", Record({{0, 999}, {1, 999}}, 2)},
  };
  // Each case reuses one file. The record is read from offset total, after the 'x' bytes.
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.File("r");
    WriteAll(path, std::string(total, 'x') + c.trailer);
    std::map<int64_t, int64_t> ranges;
    // A refused record must also leave the map empty, so a caller never resumes from part of a bad
    // record.
    EXPECT_FALSE(LoadResumeRecord(path, total, ranges)) << c.name;
    EXPECT_TRUE(ranges.empty()) << c.name;
  }
}

// Every record of a download has one length, the room reserved beside the file: padded with
// repeats, which are read once (a whole-file range repeated still passes the size check), or
// joined where the ranges lie closest.
TEST(ResumeRecordTest, FittedRecordsKeepOneLengthAndReadBackTheSameRanges) {
  TempDir dir;
  const std::string path = dir.File("r");
  const int64_t total = 1000;
  struct Case {
    const char* name;
    std::vector<RangeEntry> entries;
    size_t slots;
    std::map<int64_t, int64_t> read;
  } cases[] = {
      {"one whole-file range", {{0, 999}}, kRecordSlots, {{0, 999}}},
      {"two ranges", {{600, 999}, {300, 499}}, kRecordSlots, {{300, 499}, {600, 999}}},
      {"four into three", {{0, 9}, {100, 109}, {112, 120}, {500, 599}}, 3,
       {{0, 9}, {100, 120}, {500, 599}}},
  };
  for (const Case& c : cases) {
    // FitResumeEntries pads or joins to exactly slots entries. In "four into three", the gaps are
    // 90, 2 and 379 bytes, so {100,109} and {112,120} join into {100,120}.
    const std::vector<RangeEntry> fitted = FitResumeEntries(c.entries, c.slots);
    ASSERT_EQ(fitted.size(), c.slots) << c.name;
    WriteAll(path, std::string(total, 'x') + EncodeResumeRecord(fitted));
    std::map<int64_t, int64_t> ranges;
    ASSERT_TRUE(LoadResumeRecord(path, total, ranges)) << c.name;
    EXPECT_EQ(ranges, c.read) << c.name;
  }
  // Even a one-entry record, once padded, fills exactly the reserved room of kRecordBytes.
  EXPECT_EQ(EncodeResumeRecord(FitResumeEntries({{5, 6}}, kRecordSlots)).size(),
            static_cast<size_t>(kRecordBytes));
}

TEST(ResumeRecordTest, OverlappingEntriesAreJoined) {
  TempDir dir;
  const std::string path = dir.File("r");
  WriteAll(path,
           std::string(1000, 'x') + Record({{100, 199}, {150, 249}, {100, 120}, {600, 610}}, 4));
  std::map<int64_t, int64_t> ranges;
  ASSERT_TRUE(LoadResumeRecord(path, 1000, ranges));
  // {100,199}, {150,249} and {100,120} overlap into one range {100,249}. {600,610} stays apart.
  EXPECT_EQ(ranges, (std::map<int64_t, int64_t>{{100, 249}, {600, 610}}));
  // Ranges that only touch (the connections' ranges of a record saved before any byte was
  // written) stay apart, so the resumed attempt runs one connection each again.
  WriteAll(path, std::string(1000, 'x') + Record({{0, 332}, {333, 665}, {666, 999}}, 3));
  ranges.clear();
  ASSERT_TRUE(LoadResumeRecord(path, 1000, ranges));
  EXPECT_EQ(ranges, (std::map<int64_t, int64_t>{{0, 332}, {333, 665}, {666, 999}}));
}

TEST(PackageFileTest, CreatesSizedFiles) {
  TempDir dir;
  int error = 0;
  // Missing folders are created; a zero size gives an empty file.
  const std::string deep = dir.Path() + "/a/b/c/pkg.~P2S";
  EXPECT_EQ(CreateSizedFile(deep, 0, error), kSizedOk);
  EXPECT_EQ(nuv::os::FileSize(deep), 0);
  // An existing file is replaced by a fresh, zero-filled one of the size asked.
  const std::string path = dir.File("pkg.~P2S");
  WriteAll(path, std::string(5000, 'z'));
  // The existing file shrinks from 5000 bytes to 3000 and loses its old contents.
  EXPECT_EQ(CreateSizedFile(path, 3000, error), kSizedOk);
  EXPECT_EQ(ReadAll(path), std::string(3000, '\0'));
  // An empty path gets its own result code, distinct from an ordinary failure.
  EXPECT_EQ(CreateSizedFile("", 10, error), kSizedEmptyPath);
  // A folder in the way of the file cannot be replaced.
  std::filesystem::create_directories(dir.File("busy/inner"));
  // A non-empty folder at the path makes creation fail.
  EXPECT_EQ(CreateSizedFile(dir.File("busy"), 10, error), kSizedFailed);
}

TEST(PackageFileTest, WritesAtOffsetsOnlyWhileOpen) {
  TempDir dir;
  const std::string path = dir.File("w");
  int error = 0;
  ASSERT_EQ(CreateSizedFile(path, 10, error), kSizedOk);
  PackageFile file;
  // With no file open, Write writes nothing and returns 0.
  EXPECT_EQ(file.Write(0, 3, "abc"), 0);  // no open file
  ASSERT_TRUE(file.OpenForWrite(path));
  EXPECT_EQ(file.Write(7, 3, "xyz"), 3);
  EXPECT_EQ(file.Write(2, 2, "mn"), 2);
  file.CloseFile();
  // Bytes never written stay as the zeros CreateSizedFile left.
  EXPECT_EQ(ReadAll(path), std::string("\0\0mn\0\0\0xyz", 10));
  // OpenForWrite does not create a missing file.
  EXPECT_FALSE(file.OpenForWrite(dir.File("missing")));
}

TEST(FileDigestTest, Md5OfFiles) {
  TempDir dir;
  WriteAll(dir.File("empty"), "");
  WriteAll(dir.File("abc"), "abc");
  EXPECT_EQ(FileMd5(dir.File("empty")), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(FileMd5(dir.File("abc")), "900150983CD24FB0D6963F7D28E17F72");
  // A missing file gives an empty digest rather than an error.
  EXPECT_EQ(FileMd5(dir.File("missing")), "");
}

// Addresses are handed out least-used first, with ties broken by text order. After all three are
// used once, the cycle starts again at 10.0.0.1.
TEST(AddressUsesTest, LeastUsedFirstInTextOrder) {
  AddressUses uses;
  EXPECT_EQ(uses.LeastUsedAddress(), "");
  ASSERT_TRUE(uses.SetAddressUses({"10.0.0.2", "10.0.0.1", "10.0.0.3"}));
  EXPECT_EQ(uses.LeastUsedAddress(), "10.0.0.1");
  EXPECT_EQ(uses.LeastUsedAddress(), "10.0.0.2");
  EXPECT_EQ(uses.LeastUsedAddress(), "10.0.0.3");
  EXPECT_EQ(uses.LeastUsedAddress(), "10.0.0.1");
  // An empty list is refused.
  EXPECT_FALSE(uses.SetAddressUses({}));
}

TEST(MemoryTest, ParsesMemAvailable) {
  uint64_t bytes = 0;
  // The MemAvailable value is in kB and is converted to bytes: 2048 × 1024.
  EXPECT_TRUE(nuv::os::ParseMemAvailable("MemTotal: 10 kB\nMemAvailable:   2048 kB\n", bytes));
  EXPECT_EQ(bytes, 2048u * 1024u);
  // Without a MemAvailable line, parsing fails.
  EXPECT_FALSE(nuv::os::ParseMemAvailable("MemTotal: 10 kB\n", bytes));
  EXPECT_GT(nuv::os::AvailablePhysicalMemory(), 0u);
}
