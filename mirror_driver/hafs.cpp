/*
** hafs: reading the master records of the mirrored volume (see hafs.h).
**
** All reads go through one module sector buffer, which the routines examine
** in place. The buffer is cleared before every read, so a read that fails
** leaves no stale record behind to be taken for the one that was asked for.
*/
#include "hafs.h"

#include <array>
#include <cstring>

#include "device_driver.h"

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; bit++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> crcTable = makeCrcTable();
static_assert(crcTable[1] == 0x77073096 && crcTable[255] == 0x2D02EF8D);

uint8_t sectorBuffer[HAFS_SECTOR_SIZE];

uint32_t readBe32(const uint8_t *p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

/* Gives record number index of a scan, or null when there is none. */
typedef const uint8_t *(*RecordSource)(uint32_t index, void *context);

/* Steps shared by the disk and the memory scan: the first record must be
** valid; later ones extend the run while valid and not lower. */
uint32_t scanSequence(RecordSource source, void *context, uint32_t maxRecords, uint32_t *recordCount) {
  const uint8_t *record = source(0, context);
  uint32_t sequence;
  if (record == nullptr || !hafs_checkMasterRecord(record, &sequence)) return 0;
  uint32_t count = readBe32(record + HAFS_OFFSET_COUNT); /* the buffer is overwritten below */
  if (recordCount != nullptr) *recordCount = count;
  if (count > maxRecords) count = maxRecords;
  for (uint32_t i = 1; i < count; i++) {
    record = source(i, context);
    uint32_t next;
    if (record == nullptr || !hafs_checkMasterRecord(record, &next) || next < sequence) break;
    sequence = next;
  }
  return sequence;
}

struct DiskSource {
  uint32_t unit;
  uint32_t lo;
  PROCESS diskDriver;
  bool readFailed;
};

/* Reads record index of the disk into the sector buffer. */
const uint8_t *recordOnDisk(uint32_t index, void *context) {
  DiskSource *disk = static_cast<DiskSource *>(context);
  if (!hafs_readSector(disk->lo + 2 + index, disk->unit, disk->diskDriver)) {
    disk->readFailed = true;
    ERROR_FL(HAFS_READ_ERROR);
  }
  return sectorBuffer;
}

struct MemorySource {
  const uint8_t *records;
  uint32_t count;
};

const uint8_t *recordInMemory(uint32_t index, void *context) {
  const MemorySource *memory = static_cast<const MemorySource *>(context);
  return index < memory->count ? memory->records + size_t{index} * HAFS_SECTOR_SIZE : nullptr;
}

}  // namespace

void crc32_update(uint32_t *crc, const void *data, size_t length) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  uint32_t c = *crc;
  while (length-- > 0) c = crcTable[(c ^ *p++) & 0xFF] ^ (c >> 8);
  *crc = c;
}

uint32_t hafs_readSector(uint32_t sector, uint32_t unit, PROCESS diskDriver) {
  static const SIGSELECT replySel[] = {1, DDB_READ_REPLY};
  memset(sectorBuffer, 0, sizeof sectorBuffer);
  SIGNAL *sig = ALLOC_FL(ddb_io_size(1), DDB_READ_REQUEST);
  DdbIo *request = reinterpret_cast<DdbIo *>(sig);
  request->unit = unit;
  request->segment_count = 1;
  DdbSegment *segment = ddb_segments(request);
  segment->first_sector = sector;
  segment->sector_count = 1;
  segment->buffer = sectorBuffer;
  SEND_FL(&sig, diskDriver);
  SIGNAL *reply = RECEIVE_FL(replySel);
  const DdbHeader *answer = sig_view<DdbHeader>(reply);
  uint32_t status = answer != nullptr ? answer->status : DDB_STATUS_BAD_REQUEST;
  FREE_BUF_FL(&reply);
  return status == DDB_STATUS_OK ? TRUE : FALSE;
}

uint32_t hafs_checkMasterRecord(const void *record, uint32_t *sequence) {
  const uint8_t *bytes = static_cast<const uint8_t *>(record);
  uint32_t crc = 0xFFFFFFFF;
  crc32_update(&crc, bytes, HAFS_OFFSET_CRC);
  if (readBe32(bytes + HAFS_OFFSET_MAGIC) != HAFS_MAGIC || readBe32(bytes + HAFS_OFFSET_CRC) != crc) return FALSE;
  if (sequence != nullptr) *sequence = readBe32(bytes + HAFS_OFFSET_SEQUENCE);
  return TRUE;
}

uint32_t hafs_readMasterRecordCount(uint32_t unit, uint32_t lo, PROCESS diskDriver) {
  DiskSource disk = {unit, lo, diskDriver, false};
  const uint8_t *record = recordOnDisk(0, &disk);
  return hafs_checkMasterRecord(record, nullptr) ? readBe32(record + HAFS_OFFSET_COUNT) : 0;
}

uint32_t hafs_readSequenceNumber(uint32_t unit, uint32_t lo, PROCESS diskDriver, uint32_t maxRecords,
                                 uint32_t *recordCount) {
  DiskSource disk = {unit, lo, diskDriver, false};
  uint32_t sequence = scanSequence(recordOnDisk, &disk, maxRecords, recordCount);
  /* A record that could not be read may hold a later commit than the run
  ** before it: the disk's position is not known, and 0 matches nothing. */
  return disk.readFailed ? 0 : sequence;
}

uint32_t hafs_scanMasterRecords(const void *records, uint32_t recordCount) {
  MemorySource memory = {static_cast<const uint8_t *>(records), recordCount};
  return scanSequence(recordInMemory, &memory, recordCount, nullptr);
}
