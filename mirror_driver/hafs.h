/*
** hafs: the master records of the mirrored volume.
**
** The file system on the mirrored partition commits by writing master
** records, each one 512-byte sector, into sectors lo + 2 to lo + n + 1 of
** the partition; every commit carries a higher sequence number. The driver
** never writes them; it reads them to learn how far a disk has got.
**
** Record layout, every word big-endian on disk:
**   0   magic 0x8FD526FC
**   4   sequence number
**   12  number of master records n (read from the first record)
**   508 CRC-32 of bytes 0-507
** The CRC is the reflected CRC-32 of polynomial 0xEDB88320 started at
** 0xFFFFFFFF and not inverted at the end.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"

#include "mirror_bool.h"

constexpr uint32_t HAFS_MAGIC = 0x8FD526FC;
constexpr uint32_t HAFS_SECTOR_SIZE = 512;
constexpr OSERRCODE HAFS_READ_ERROR = 0xDEAD0000; /* a master-record sector could not be read */

/* Byte offsets of the fields of a master record. */
constexpr size_t HAFS_OFFSET_MAGIC = 0;
constexpr size_t HAFS_OFFSET_SEQUENCE = 4;
constexpr size_t HAFS_OFFSET_COUNT = 12;
constexpr size_t HAFS_OFFSET_CRC = 508;

/* Updates the running CRC value over length bytes. */
void crc32_update(uint32_t *crc, const void *data, size_t length);

/* Reads one sector of the disk into the unit's sector buffer: a one-segment
** DDB_READ_REQUEST to the disk driver, waiting for its DDB_READ_REPLY alone.
** TRUE when the driver answered with status 0. */
uint32_t hafs_readSector(uint32_t sector, uint32_t unit, PROCESS diskDriver);

/* TRUE and the record's sequence number when the 512 bytes hold a valid
** master record (magic and CRC), else FALSE. */
uint32_t hafs_checkMasterRecord(const void *record, uint32_t *sequence);

/* n of the record at lo + 2, or 0 when that record is not valid. A failed
** read is reported as HAFS_READ_ERROR. */
uint32_t hafs_readMasterRecordCount(uint32_t unit, uint32_t lo, PROCESS diskDriver);

/* The disk's sequence number: the number of the last record of the leading
** run of valid records with non-decreasing numbers, or 0 when the record at
** lo + 2 is not valid. A failed read is reported as HAFS_READ_ERROR and
** gives 0 too: the record it missed may hold a later commit.
** The run ends after maxRecords records whatever the first record's n says,
** so a corrupt count cannot send the reads past the partition; *recordCount
** (when given) receives that n of a valid first record. */
uint32_t hafs_readSequenceNumber(uint32_t unit, uint32_t lo, PROCESS diskDriver, uint32_t maxRecords = UINT32_MAX,
                                 uint32_t *recordCount = nullptr);

/* The same for recordCount consecutive records in memory; the scan never
** looks past the records given, whatever the first record's n says. */
uint32_t hafs_scanMasterRecords(const void *records, uint32_t recordCount);
