/*
** Master records: the CRC-32 check values, the big-endian record format
** byte for byte, the scan rules, and the reads through a real disk driver
** on an image file, including failed reads.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "hafs.h"
#include "image_disk.h"
#include "testkit.h"
#include "volume.h"

using namespace testkit;

namespace {

using Record = std::vector<uint8_t>;

// Writes the most significant byte first, at `r[at]`.
void putBe32(Record &r, size_t at, uint32_t v) {
  r[at] = static_cast<uint8_t>(v >> 24);
  r[at + 1] = static_cast<uint8_t>(v >> 16);
  r[at + 2] = static_cast<uint8_t>(v >> 8);
  r[at + 3] = static_cast<uint8_t>(v);
}

/* The CRC bit by bit, without the unit's table. */
uint32_t referenceCrc(const uint8_t *p, size_t n) {
  // The register starts at all ones and shifts right with the reflected CRC-32 polynomial, one bit
  // at a time. It is returned without a final inversion, which is the same running value
  // `crc32_update` keeps.
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int b = 0; b < 8; b++) c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0);
  }
  return c;
}

/* A master record as the file system writes it. */
Record makeRecord(uint32_t sequence, uint32_t count, uint32_t magic = HAFS_MAGIC) {
  // Bytes 0-3 hold the magic, 4-7 the sequence, 12-15 the count and 508-511 the CRC. The filler
  // varies from byte to byte, so one flipped bit changes the CRC.
  Record r(512, 0);
  putBe32(r, 0, magic);
  putBe32(r, 4, sequence);
  putBe32(r, 8, 0xA5A5A5A5); /* not read by the driver */
  putBe32(r, 12, count);
  for (size_t i = 16; i < 508; i++) r[i] = static_cast<uint8_t>(i * 13);
  putBe32(r, 508, referenceCrc(r.data(), 508));
  return r;
}

// `crc32_update` continues from the value it is given. The caller seeds it with all ones, and the
// empty input shows that no final inversion follows. Feeding "1234" then "56789" must equal
// feeding the whole string.
TEST(Crc32, CheckValues) {
  struct Case {
    const char *text;
    uint32_t crc;
  };
  const Case cases[] = {{"", 0xFFFFFFFF}, {"abc", 0xCADBBE3D}, {"123456789", 0x340BC6D9}};
  for (const Case &c : cases) {
    uint32_t crc = 0xFFFFFFFF;
    crc32_update(&crc, c.text, strlen(c.text));
    EXPECT_EQ(crc, c.crc) << c.text;
  }
  uint32_t pieces = 0xFFFFFFFF;
  crc32_update(&pieces, "1234", 4);
  crc32_update(&pieces, "56789", 5);
  EXPECT_EQ(pieces, 0x340BC6D9u) << "the running value continues across calls";
}

// The bytes are compared against fixed tables rather than round-tripped through `putBe32`, so the
// byte order itself is what is checked.
TEST(MasterRecord, BytesAreBigEndianAndTheCrcCoversBytes0To507) {
  Record r(512, 0);
  putBe32(r, 0, HAFS_MAGIC);
  putBe32(r, 4, 7);
  putBe32(r, 12, 2);
  uint32_t crc = 0xFFFFFFFF;
  crc32_update(&crc, r.data(), 508);
  EXPECT_EQ(crc, 0xB7081FB4u) << "value computed independently for this record";
  putBe32(r, 508, crc);
  const uint8_t head[16] = {0x8F, 0xD5, 0x26, 0xFC, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 2};
  EXPECT_EQ(memcmp(r.data(), head, 16), 0);
  const uint8_t tail[4] = {0xB7, 0x08, 0x1F, 0xB4};
  EXPECT_EQ(memcmp(r.data() + 508, tail, 4), 0);
  uint32_t sequence = 0;
  EXPECT_EQ(hafs_checkMasterRecord(r.data(), &sequence), TRUE);
  EXPECT_EQ(sequence, 7u);
}

// The sequence output is written only on success.
TEST(MasterRecord, InvalidRecords) {
  uint32_t sequence = 99;
  Record good = makeRecord(0x01020304, 16);
  ASSERT_EQ(hafs_checkMasterRecord(good.data(), &sequence), TRUE);
  EXPECT_EQ(sequence, 0x01020304u);

  // Swapping 508 with 511 and 509 with 510 reverses the four CRC bytes and nothing else.
  Record reversed = good; /* the CRC written in the wrong byte order */
  std::swap(reversed[508], reversed[511]);
  std::swap(reversed[509], reversed[510]);
  // The CRC is correct for these bytes, so only the magic check can refuse this record.
  Record other_magic = makeRecord(5, 16, 0xFC26D58F);
  Record flipped = good;
  flipped[300] ^= 1;
  // A zero magic is refused before the CRC matters.
  Record zeros(512, 0);
  for (const Record *bad : {&reversed, &other_magic, &flipped, &zeros}) {
    sequence = 99;
    EXPECT_EQ(hafs_checkMasterRecord(bad->data(), &sequence), FALSE);
    EXPECT_EQ(sequence, 99u) << "no sequence from an invalid record";
  }
}

// Records lie back to back, 512 bytes each, which is the layout the scan reads.
std::vector<uint8_t> records(const std::vector<Record> &list) {
  std::vector<uint8_t> bytes;
  for (const Record &r : list) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

// Inverts one CRC byte and keeps the magic and sequence intact.
Record corrupt(Record r) {
  r[508] ^= 0xFF;
  return r;
}

// The scan walks records while each one is valid and its sequence is no lower than the last, and
// returns the last sequence it took. For "7 8 8 6", 7 goes to 8, the equal 8 continues, and 6 ends
// the run, giving 8. The first record's count bounds the walk, but that record is read even with
// count 0. An invalid first record gives 0.
TEST(MasterRecord, ScanFollowsTheLeadingRunOfNonDecreasingValidRecords) {
  struct Case {
    const char *name;
    std::vector<Record> list;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"7 8 8 6", {makeRecord(7, 4), makeRecord(8, 4), makeRecord(8, 4), makeRecord(6, 4)}, 8},
      {"second has a bad CRC", {makeRecord(7, 4), corrupt(makeRecord(9, 4)), makeRecord(10, 4)}, 7},
      {"n = 1 reads only the first", {makeRecord(3, 1), makeRecord(9, 1)}, 3},
      {"count 0", {makeRecord(4, 0), makeRecord(9, 0)}, 4},
      {"first invalid", {corrupt(makeRecord(4, 2)), makeRecord(9, 2)}, 0},
      {"other magic ends the run", {makeRecord(1, 3), makeRecord(2, 3, 0x12345678), makeRecord(3, 3)}, 1},
      {"numbers compared unsigned", {makeRecord(0x7FFFFFFF, 2), makeRecord(0x80000000, 2)}, 0x80000000},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = records(c.list);
    // The second argument is the number of records in the buffer.
    EXPECT_EQ(hafs_scanMasterRecords(bytes.data(), static_cast<uint32_t>(c.list.size())), c.expected) << c.name;
  }
}

// The argument caps the walk below the count of 1000, and 0 records give 0.
TEST(MasterRecord, ScanStopsAtTheRecordsGiven) {
  std::vector<uint8_t> bytes = records({makeRecord(5, 1000), makeRecord(6, 1000)});
  EXPECT_EQ(hafs_scanMasterRecords(bytes.data(), 2), 6u);
  EXPECT_EQ(hafs_scanMasterRecords(bytes.data(), 0), 0u);
}

/* ---- through the disk driver ---- */

constexpr uint32_t kLo = 100;
constexpr uint32_t kUnit = 3;

// A zero-filled image of 200 sectors is served as hd0 and mounted as unit 3. The master records
// start two sectors past kLo.
struct HafsDiskTest : ::testing::Test {
  TempDir dir;
  std::string image = dir.file("disk.img");
  TestNode node{dir};
  Tester t{node};
  host::ImageDisk *disk = nullptr;

  void SetUp() override {
    std::ofstream(image, std::ios::binary) << std::string(200 * 512, '\0');
    disk = &host::start_image_disk(node, {"hd0", image});
    t.run_for(10);
    ASSERT_EQ(host::Volume(node, "hd0", kUnit).mount("unit=3"), 0u);
  }

  void writeRecords(const std::vector<Record> &list) {
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    // This is byte offset 102 × 512, the first record's sector.
    f.seekp((kLo + 2) * 512);
    for (const Record &r : list) f.write(reinterpret_cast<const char *>(r.data()), 512);
  }

  // The count covers every request the disk has taken since SetUp, so it only grows across calls.
  size_t reads() {
    size_t n = 0;
    for (SIGSELECT s : disk->requests()) n += s == DDB_READ_REQUEST;
    return n;
  }
};

// The sequence read takes one sector per record, including the 6 that ends the run. The count read
// takes only the first record, which brings the total to 5.
TEST_F(HafsDiskTest, SequenceAndCountFromTheRecordsOnDisk) {
  writeRecords({makeRecord(7, 4), makeRecord(8, 4), makeRecord(8, 4), makeRecord(6, 4)});
  EXPECT_EQ(hafs_readSequenceNumber(kUnit, kLo, disk->pid()), 8u);
  EXPECT_EQ(reads(), 4u) << "one read per record";
  EXPECT_EQ(hafs_readMasterRecordCount(kUnit, kLo, disk->pid()), 4u);
  EXPECT_EQ(reads(), 5u);
  EXPECT_TRUE(node.errors().empty());
}

// A count of 0 still yields the first record's sequence. A bad first record gives 0 from both
// reads.
TEST_F(HafsDiskTest, CountOfZeroAndInvalidFirstRecord) {
  writeRecords({makeRecord(12, 0)});
  EXPECT_EQ(hafs_readMasterRecordCount(kUnit, kLo, disk->pid()), 0u);
  EXPECT_EQ(hafs_readSequenceNumber(kUnit, kLo, disk->pid()), 12u);
  writeRecords({corrupt(makeRecord(12, 2))});
  EXPECT_EQ(hafs_readMasterRecordCount(kUnit, kLo, disk->pid()), 0u);
  EXPECT_EQ(hafs_readSequenceNumber(kUnit, kLo, disk->pid()), 0u);
}

TEST_F(HafsDiskTest, ReadSectorReportsTheDriversStatus) {
  writeRecords({makeRecord(1, 1)});
  EXPECT_EQ(hafs_readSector(kLo + 2, kUnit, disk->pid()), TRUE);
  // The unit one above the mounted one is refused by the driver.
  EXPECT_EQ(hafs_readSector(kLo + 2, kUnit + 1, disk->pid()), FALSE) << "unit not mounted: 308";
}

TEST_F(HafsDiskTest, FailedReadIsReportedAndTheSequenceIsNotKnown) {
  /* Every record would continue the run; the read of the second fails. */
  writeRecords({makeRecord(7, 3), makeRecord(7, 3), makeRecord(9, 3)});
  // kLo + 3 is the second record. The run stops there and gives 0, not 7, and the error names this
  // unit and the calling process.
  disk->fail_reads_at(kLo + 3);
  EXPECT_EQ(hafs_readSequenceNumber(kUnit, kLo, disk->pid()), 0u)
      << "the unread record may hold a later commit: the disk's position is not known";
  ASSERT_TRUE(node.has_error(HAFS_READ_ERROR));
  host::ErrorRecord e = node.errors().front();
  EXPECT_NE(e.file.find("hafs.cpp"), std::string::npos);
  EXPECT_EQ(e.pid, t.pid());
  EXPECT_EQ(reads(), 2u) << "the run ends at the failed read";

  // A failing first record makes each read log its own error, so the total is the earlier one plus
  // two.
  disk->fail_reads_at(kLo + 2);
  EXPECT_EQ(hafs_readMasterRecordCount(kUnit, kLo, disk->pid()), 0u);
  EXPECT_EQ(hafs_readSequenceNumber(kUnit, kLo, disk->pid()), 0u);
  EXPECT_EQ(node.errors().size(), 3u);
}

}  // namespace
