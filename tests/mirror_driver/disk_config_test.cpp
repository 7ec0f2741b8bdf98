/*
** The disk configuration readers against a real parameter file: volumes,
** layouts and partitions with missing keys and bad values, and the mount
** and format option strings.
*/
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "disk_config.h"
#include "testkit.h"

using namespace testkit;

namespace {

// Each test gets its own temporary directory and node, and the readers look up their keys in the
// "sysparams" file that `parameters` writes into that directory.
struct DiskConfigTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};

  // The stream truncates the file, so each call replaces every key and a loop case never sees the
  // keys of the case before it. The temporary stream is closed at the end of the statement, before
  // any reader runs.
  void parameters(const std::string &text) { std::ofstream(dir.file("sysparams")) << text; }
};

// `result` is the expected return value and the other fields are the expected outputs. A `unit` or
// `index` of 77 means the reader left that output as the test set it.
struct VolumeCase {
  const char *name;
  const char *text;
  uint32_t result;
  const char *device;
  uint32_t unit;
  uint32_t index;
};

// The reader takes device, unit and index in that order and stops at the first missing or bad key,
// keeping what it already wrote. For example, "bad unit" leaves hd0 in `device` but unit and index
// at 77. "0x1" reads as 1, and a device name longer than the buffer keeps its first 31 characters
// plus the NUL.
TEST_F(DiskConfigTest, GlobalVolumeNeedsAllThreeKeys) {
  const VolumeCase cases[] = {
      {"complete", "disk/volumes/global device=hd0\ndisk/volumes/global unit=2\ndisk/volumes/global index=0x1\n",
       TRUE, "hd0", 2, 1},
      {"without index", "disk/volumes/global device=hd0\ndisk/volumes/global unit=2\n", FALSE, "hd0", 2, 77},
      {"bad unit", "disk/volumes/global device=hd0\ndisk/volumes/global unit=two\ndisk/volumes/global index=1\n",
       FALSE, "hd0", 77, 77},
      {"no device", "disk/volumes/global unit=2\ndisk/volumes/global index=1\n", FALSE, "", 77, 77},
      {"long device cut to 31",
       "disk/volumes/global device=abcdefghijklmnopqrstuvwxyz0123456789\ndisk/volumes/global unit=0\n"
       "disk/volumes/global index=0\n",
       TRUE, "abcdefghijklmnopqrstuvwxyz01234", 0, 0},
      {"only the local volume", "disk/volumes/local device=hd1\ndisk/volumes/local unit=1\ndisk/volumes/local index=1\n",
       FALSE, "", 77, 77},
  };
  for (const VolumeCase &c : cases) {
    parameters(c.text);
    // The outputs are reset for every case, so a value left from an earlier case cannot pass as
    // one the reader wrote.
    char device[32] = "";
    uint32_t unit = 77, index = 77;
    EXPECT_EQ(diskConfig_readGlobalVolume(device, &unit, &index), c.result) << c.name;
    EXPECT_STREQ(device, c.device) << c.name;
    EXPECT_EQ(unit, c.unit) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
}

// Numbers take C prefixes: 0x for hex and a leading 0 for octal, so "010" gives 8.
TEST_F(DiskConfigTest, LocalVolumeReadsItsOwnPath) {
  parameters("disk/volumes/local device=hd1\ndisk/volumes/local unit=1\ndisk/volumes/local index=010\n");
  char device[32] = "";
  uint32_t unit = 0, index = 0;
  EXPECT_EQ(diskConfig_readLocalVolume(device, &unit, &index), TRUE);
  EXPECT_STREQ(device, "hd1");
  EXPECT_EQ(index, 8u) << "octal after a leading 0";
}

// Each call skips spaces, tabs and newlines and brackets the next token with start and end. The
// next search begins at the previous end. Only trailing whitespace, or an empty string, gives
// FALSE.
TEST(DiskConfigTokens, NextTokenBounds) {
  const char *text = "  boot:0\troot:2 \n";
  const char *start = nullptr, *end = nullptr;
  ASSERT_EQ(diskConfig_nextToken(text, &start, &end), TRUE);
  EXPECT_EQ(std::string(start, end), "boot:0");
  ASSERT_EQ(diskConfig_nextToken(end, &start, &end), TRUE);
  EXPECT_EQ(std::string(start, end), "root:2");
  EXPECT_EQ(diskConfig_nextToken(end, &start, &end), FALSE);
  EXPECT_EQ(diskConfig_nextToken("", &start, &end), FALSE);
}

// Each layout has an entry line and a size line under the same key. Disk 0 has layouts of sizes
// 100, 200 and 300, and disk 1 has its own.
const char *kLayouts =
    "disk/layouts/hd/0/small boot:0 root:18\n"
    "disk/layouts/hd/0/small size=100\n"
    "disk/layouts/hd/0/medium boot:0 root:0x12 data:1000 tail:02000\n"
    "disk/layouts/hd/0/medium size=200\n"
    "disk/layouts/hd/0/large boot:0\n"
    "disk/layouts/hd/0/large size=300\n"
    "disk/layouts/hd/1/only boot:0\n"
    "disk/layouts/hd/1/only size=50\n";

// The reader picks the largest size that is no more than the disk. For 250, small (100) and medium
// (200) fit and large (300) does not, so medium is chosen. For 300, large fits exactly. The result
// is one block that the caller releases with free.
TEST_F(DiskConfigTest, LayoutIsTheLargestThatFitsTheDisk) {
  parameters(kLayouts);
  DiskLayout *layout = diskConfig_readLayout(250, "hd", 0);
  ASSERT_NE(layout, nullptr);
  EXPECT_STREQ(layout->name, "medium");
  EXPECT_EQ(layout->size, 200u);
  ASSERT_EQ(layout->count, 4u);
  // "0x12" reads as 18 and "02000" as octal 1024.
  const std::pair<const char *, uint32_t> entries[] = {{"boot", 0}, {"root", 18}, {"data", 1000}, {"tail", 1024}};
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_STREQ(layout->entries[i].name, entries[i].first);
    EXPECT_EQ(layout->entries[i].number, entries[i].second);
  }
  free(layout);

  layout = diskConfig_readLayout(300, "hd", 0);
  ASSERT_NE(layout, nullptr);
  EXPECT_STREQ(layout->name, "large");
  free(layout);
  // 99 is below the smallest size, 100.
  EXPECT_EQ(diskConfig_readLayout(99, "hd", 0), nullptr) << "none fits";
  EXPECT_EQ(diskConfig_readLayout(1000, "hd", 2), nullptr) << "no layouts for that disk";
}

// Any malformed line under the prefix voids the whole read. In the size-less case, the complete
// layout "a" is refused too because "b" has no size. A size line with no entry line is refused as
// well.
TEST_F(DiskConfigTest, BadLayoutsGiveNone) {
  const std::pair<const char *, const char *> cases[] = {
      {"token begins with ':'", "disk/layouts/hd/0/a boot:0 :5\ndisk/layouts/hd/0/a size=10\n"},
      {"token ends with ':'", "disk/layouts/hd/0/a boot:\ndisk/layouts/hd/0/a size=10\n"},
      {"token without ':'", "disk/layouts/hd/0/a boot\ndisk/layouts/hd/0/a size=10\n"},
      {"number not a number", "disk/layouts/hd/0/a boot:zero\ndisk/layouts/hd/0/a size=10\n"},
      {"a layout without size", "disk/layouts/hd/0/a boot:0\ndisk/layouts/hd/0/a size=10\ndisk/layouts/hd/0/b x:1\n"},
      {"size not a number", "disk/layouts/hd/0/a boot:0\ndisk/layouts/hd/0/a size=ten\n"},
      {"first key is no entry list", "disk/layouts/hd/0/a size=10\n"},
  };
  for (const auto &[name, text] : cases) {
    parameters(text);
    // Every layout here has size 10, so the disk size of 100 is not what rejects them.
    EXPECT_EQ(diskConfig_readLayout(100, "hd", 0), nullptr) << name;
  }
}

// A bound is either a number or the name of a layout entry, and the format string goes into a
// fixed field.
const char *kPartitions =
    "disk/partitions/hd/0/1 lo=boot\n"
    "disk/partitions/hd/0/1 hi=data\n"
    "disk/partitions/hd/0/1 format=hafsfat\n"
    "disk/partitions/hd/0/2 lo=data\n"
    "disk/partitions/hd/0/2 hi=0x7CF\n"
    "disk/partitions/hd/0/2 format=jeff_with_a_long_name\n";

TEST_F(DiskConfigTest, PartitionsResolveLayoutEntryNames) {
  parameters(std::string(kLayouts) + kPartitions);
  DiskLayout *layout = diskConfig_readLayout(250, "hd", 0);
  ASSERT_NE(layout, nullptr);
  DiskPartition *partitions = nullptr;
  uint32_t count = 0;
  // On success the reader allocates the partition array and sets the count, and the caller frees
  // the array.
  ASSERT_EQ(diskConfig_readPartitions(layout, "hd", 0, &partitions, &count), TRUE);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(partitions[0].number, 1u);
  EXPECT_EQ(partitions[0].lo, 0u);
  // data is entry 1000 in medium, so 1000 - 1 gives 999.
  EXPECT_EQ(partitions[0].hi, 999u) << "an entry named as hi ends one sector before it";
  EXPECT_STREQ(partitions[0].format, "hafsfat");
  EXPECT_EQ(partitions[1].number, 2u);
  // A name as lo takes the entry's number unchanged. The numeric hi 0x7CF is 1999 and is used as
  // given.
  EXPECT_EQ(partitions[1].lo, 1000u);
  EXPECT_EQ(partitions[1].hi, 1999u);
  EXPECT_STREQ(partitions[1].format, "jeff_with_a_lo") << "14 characters and the NUL";
  free(partitions);
  free(layout);
}

// A failure sets the array to null and the count to 0, even when an earlier partition parsed, as
// in "second partition bad". A disk with no partition keys counts as a failure. The sentinels 1
// and 99 show the outputs were rewritten.
TEST_F(DiskConfigTest, PartitionFailuresClearTheOutputs) {
  const std::pair<const char *, const char *> cases[] = {
      {"no partitions", "disk/partitions/hd/1/1 lo=0\n"},
      {"missing format", "disk/partitions/hd/0/1 lo=0\ndisk/partitions/hd/0/1 hi=9\n"},
      {"missing hi", "disk/partitions/hd/0/1 lo=0\ndisk/partitions/hd/0/1 format=jeff\n"},
      {"unknown entry", "disk/partitions/hd/0/1 lo=nowhere\ndisk/partitions/hd/0/1 hi=9\n"
                        "disk/partitions/hd/0/1 format=jeff\n"},
      {"no number after the prefix", "disk/partitions/hd/0/x lo=0\ndisk/partitions/hd/0/x hi=9\n"
                                     "disk/partitions/hd/0/x format=jeff\n"},
      {"second partition bad", "disk/partitions/hd/0/1 lo=0\ndisk/partitions/hd/0/1 hi=9\n"
                               "disk/partitions/hd/0/1 format=jeff\ndisk/partitions/hd/0/2 lo=1\n"},
  };
  for (const auto &[name, text] : cases) {
    parameters(text);
    // The pointer is only compared and never dereferenced.
    DiskPartition *partitions = reinterpret_cast<DiskPartition *>(1);
    uint32_t count = 99;
    EXPECT_EQ(diskConfig_readPartitions(nullptr, "hd", 0, &partitions, &count), FALSE) << name;
    EXPECT_EQ(partitions, nullptr) << name;
    EXPECT_EQ(count, 0u) << name;
  }
}

// kPartitions gives its bounds as entry names, which cannot resolve without a layout.
TEST_F(DiskConfigTest, NamedBoundsNeedALayout) {
  parameters(kPartitions);
  DiskPartition *partitions = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(diskConfig_readPartitions(nullptr, "hd", 0, &partitions, &count), FALSE);
}

// The zero-initialised struct and a copy of at most sizeof - 1 bytes keep `format` NUL-terminated.
DiskPartition partition(const char *format, uint32_t number, uint32_t lo, uint32_t hi) {
  DiskPartition p{};
  p.number = number;
  p.lo = lo;
  p.hi = hi;
  strncpy(p.format, format, sizeof p.format - 1);
  return p;
}

// hafsfat adds unit, partition and activate_err, and jeff adds unit, lo, hi and
// force_transaction_mode. Any other format gives only the extra text. A non-empty extra follows a
// comma, or stands alone. Null or "" adds nothing. The match is exact, so "hafsfatx" gets nothing.
TEST(DiskConfigOptions, MountAndFormatStrings) {
  struct Case {
    const char *format;
    const char *extra;
    const char *mount;
    const char *formatText;
  };
  const Case cases[] = {
      {"hafsfat", nullptr, "unit=4,partition=2,activate_err", "clustersize=16,masterrecords=16"},
      {"hafsfat", "global", "unit=4,partition=2,activate_err,global", "clustersize=16,masterrecords=16,global"},
      {"jeff", "global", "unit=4,lo=100,hi=999,force_transaction_mode,global", "global"},
      {"jeff", "", "unit=4,lo=100,hi=999,force_transaction_mode", ""},
      {"other", "ro,sync", "ro,sync", "ro,sync"},
      {"hafsfatx", nullptr, "", ""},
  };
  for (const Case &c : cases) {
    DiskPartition p = partition(c.format, 2, 100, 999);
    char out[128];
    // The unit in the text is the second argument, 4.
    diskConfig_mountOptions(0, 4, &p, c.extra, out, sizeof out);
    EXPECT_STREQ(out, c.mount) << c.format;
    diskConfig_formatOptions(0, 0, &p, c.extra, out, sizeof out);
    EXPECT_STREQ(out, c.formatText) << c.format;
  }
  DiskPartition p = partition("jeff", 2, 100, 999);
  // The buffer is pre-filled with 'x' so a missing terminator would show. The expected 11
  // characters plus the NUL fill all 12 bytes.
  char small[12];
  memset(small, 'x', sizeof small);
  diskConfig_mountOptions(0, 4, &p, "global", small, sizeof small);
  EXPECT_STREQ(small, "unit=4,lo=1") << "cut to the buffer and terminated";
}

}  // namespace
