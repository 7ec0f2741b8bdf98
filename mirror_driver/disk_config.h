/*
** disk_config: readers of the node's disk configuration (system parameters
** "disk/volumes/...", "disk/layouts/..." and "disk/partitions/...") and
** builders of the mount and format option strings of a partition.
**
** The driver reads the mirrored volume with diskConfig_readGlobalVolume at
** each initialisation; the other routines complete the unit.
**
** Numbers in layouts and partitions are written as in C: decimal,
** hexadecimal after "0x", octal after a leading 0; a text that is not
** wholly such a number is no number.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "mirror_bool.h"

constexpr size_t DISK_CONFIG_NAME_SIZE = 32;   /* device, layout and entry names, with their NUL */
constexpr size_t DISK_CONFIG_FORMAT_SIZE = 15; /* partition format, with its NUL */

struct DiskLayoutEntry {
  uint32_t number;
  char name[DISK_CONFIG_NAME_SIZE];
};

/* Heap record of 40 + 36 x count bytes; released with free(). */
struct DiskLayout {
  char name[DISK_CONFIG_NAME_SIZE];
  uint32_t size;
  uint32_t count;
  DiskLayoutEntry entries[];
};

struct DiskPartition {
  uint32_t number;
  uint32_t lo;
  uint32_t hi;
  uint8_t reserved[16]; /* not filled */
  char format[DISK_CONFIG_FORMAT_SIZE];
  uint8_t spare;
};

static_assert(sizeof(DiskLayoutEntry) == 36);
static_assert(offsetof(DiskLayout, size) == 32);
static_assert(offsetof(DiskLayout, count) == 36);
static_assert(offsetof(DiskLayout, entries) == 40);
static_assert(offsetof(DiskPartition, reserved) == 12);
static_assert(offsetof(DiskPartition, format) == 28);
static_assert(sizeof(DiskPartition) == 44);

/* Device (a buffer of 32 characters), unit and index of "disk/volumes/global";
** TRUE when all three were read (it stops at the first that is not). */
uint32_t diskConfig_readGlobalVolume(char *device, uint32_t *unit, uint32_t *index);
/* The same for "disk/volumes/local". */
uint32_t diskConfig_readLocalVolume(char *device, uint32_t *unit, uint32_t *index);

/* TRUE and the bounds of the next token of the text (a run of characters
** that are not white space; *end is one past its last character), FALSE
** when only white space remains. */
uint32_t diskConfig_nextToken(const char *text, const char **start, const char **end);

/* The largest layout of the disk that fits diskSize, with its entries, or
** null (no layout fits, a size or the entry list cannot be read, or an entry
** is not "name:number"). */
DiskLayout *diskConfig_readLayout(uint32_t diskSize, const char *diskName, int32_t diskIndex);

/* The partitions of the disk, lo and hi given as numbers or as names of the
** layout's entries (hi = entry - 1). TRUE with a heap array (released with
** free()) and its count; FALSE with both outputs cleared. */
uint32_t diskConfig_readPartitions(const DiskLayout *layout, const char *diskName, int32_t diskIndex,
                                   DiskPartition **partitions, uint32_t *count);

/* The mount option string of the partition, extra options appended after a
** ","; cut to outSize - 1 characters and always terminated. */
void diskConfig_mountOptions(uint32_t ignored, uint32_t unit, const DiskPartition *partition, const char *extra,
                             char *out, size_t outSize);
/* The format option string of the partition, the same way. */
void diskConfig_formatOptions(uint32_t ignored1, uint32_t ignored2, const DiskPartition *partition,
                              const char *extra, char *out, size_t outSize);
