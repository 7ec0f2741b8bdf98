/*
** disk_config: the disk configuration readers and option builders (see
** disk_config.h). Everything is read through the run-time library's system
** parameter calls; a path is walked with sysparam_next_key from its prefix
** for as long as the names found contain the prefix.
*/
#include "disk_config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sysparam.h"

namespace {

const char *const GLOBAL_VOLUME = "disk/volumes/global";
const char *const LOCAL_VOLUME = "disk/volumes/local";
const char *const LAYOUTS = "disk/layouts";
const char *const PARTITIONS = "disk/partitions";

// Longest prefixes makePrefix may produce; each buffer holds one more byte for the terminator.
constexpr size_t LAYOUT_PREFIX_MAX = 90;
constexpr size_t PARTITION_PREFIX_MAX = 71;
constexpr size_t KEY_SIZE = 256;
constexpr size_t LAYOUT_TEXT_SIZE = 513;
constexpr size_t BOUND_TEXT_SIZE = 32;

/* Copies at most size - 1 characters of length and terminates. */
void copyCut(char *to, size_t size, const char *from, size_t length) {
  // size must be at least 1. With size 4 and length 10, three characters are copied.
  size_t n = length < size - 1 ? length : size - 1;
  memcpy(to, from, n);
  to[n] = '\0';
}

/* A C-style unsigned number filling the whole of [text, text + length). */
uint32_t parseNumber(const char *text, size_t length, uint32_t *value) {
  size_t at = 0;
  unsigned base = 10;
  // "0x1F" is read as hex and "017" as octal. A lone "0" is decimal 0, and "0x" falls to octal and
  // fails on the 'x'.
  if (length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  } else if (length > 1 && text[0] == '0') {
    base = 8;
    at = 1;
  }
  // Only empty text reaches this point, and it fails.
  if (at >= length) return FALSE;
  uint64_t number = 0;
  for (; at < length; at++) {
    int c = static_cast<unsigned char>(text[at]);
    // Non-hex characters get 99 and fail in any base; '9' fails in octal because 9 >= 8.
    unsigned digit = isdigit(c) ? static_cast<unsigned>(c - '0')
                     : isxdigit(c) ? static_cast<unsigned>(tolower(c) - 'a' + 10)
                                   : 99;
    if (digit >= base) return FALSE;
    number = number * base + digit;
    // Checked after every digit, so the 64-bit value never overflows. *value is written only on
    // success.
    if (number > UINT32_MAX) return FALSE;
  }
  *value = static_cast<uint32_t>(number);
  return TRUE;
}

// The three parameters are all required. It stops at the first one missing, possibly after writing
// the earlier outputs.
uint32_t readVolume(const char *path, char *device, uint32_t *unit, uint32_t *index) {
  if (sysparam_get_string(path, "device", device, DISK_CONFIG_NAME_SIZE) != SYSPARAM_OK) return FALSE;
  if (sysparam_get_value(path, "unit", unit) != SYSPARAM_OK) return FALSE;
  if (sysparam_get_value(path, "index", index) != SYSPARAM_OK) return FALSE;
  return TRUE;
}

/* "<base>/<disk>/<index>/"; FALSE when it would be longer than max. */
uint32_t makePrefix(char *prefix, size_t max, const char *base, const char *diskName, int32_t diskIndex) {
  // The buffer holds max + 1 bytes, and snprintf reports the full length, so a cut prefix shows as
  // n > max. A null disk name gives an empty segment, as in "disk/layouts//0/".
  int n = snprintf(prefix, max + 1, "%s/%s/%d/", base, diskName != nullptr ? diskName : "", diskIndex);
  return n >= 0 && static_cast<size_t>(n) <= max ? TRUE : FALSE;
}

/* Steps the walk to the next name containing the prefix; FALSE at its end. */
uint32_t nextKeyWithPrefix(char *key, const char *prefix) {
  // The next name is written over key in place. The prefix may appear anywhere in the name, not
  // only at its start.
  return sysparam_next_key(key, key, KEY_SIZE) == SYSPARAM_OK && strstr(key, prefix) != nullptr ? TRUE : FALSE;
}

/* The text of the key after the prefix it contains. */
const char *afterPrefix(const char *key, const char *prefix) { return strstr(key, prefix) + strlen(prefix); }

// Counts the whitespace-separated tokens.
uint32_t countTokens(const char *text) {
  uint32_t count = 0;
  const char *start;
  const char *end;
  while (diskConfig_nextToken(text, &start, &end)) {
    count++;
    text = end;
  }
  return count;
}

/* "name:number" with at least one character on each side of the first ":". */
uint32_t parseLayoutEntry(const char *start, const char *end, DiskLayoutEntry *entry) {
  // Uses the first colon: "boot:0x800" gives name "boot" and number 2048. "boot:" and ":12" are
  // rejected, and "a:b:c" fails on the number "b:c".
  const char *colon = static_cast<const char *>(memchr(start, ':', static_cast<size_t>(end - start)));
  if (colon == nullptr || colon == start || colon + 1 == end) return FALSE;
  if (!parseNumber(colon + 1, static_cast<size_t>(end - colon - 1), &entry->number)) return FALSE;
  copyCut(entry->name, sizeof entry->name, start, static_cast<size_t>(colon - start));
  return TRUE;
}

/* The largest layout size not above diskSize, and its name; FALSE when a
** layout's size cannot be read. */
uint32_t findBestLayout(const char *prefix, uint32_t diskSize, uint32_t *bestSize, char *bestName) {
  char key[KEY_SIZE];
  copyCut(key, sizeof key, prefix, strlen(prefix));
  *bestSize = 0;
  while (nextKeyWithPrefix(key, prefix)) {
    uint32_t size;
    // One layout whose size cannot be read fails the whole search.
    if (sysparam_get_value(key, "size", &size) != SYSPARAM_OK) return FALSE;
    // Strict > keeps the first of equal sizes. With diskSize 1000 and layouts of 500, 1200 and
    // 800, it picks 800.
    if (size > *bestSize && size <= diskSize) {
      *bestSize = size;
      const char *name = afterPrefix(key, prefix);
      copyCut(bestName, DISK_CONFIG_NAME_SIZE, name, strlen(name));
    }
  }
  return TRUE;
}

/* A partition bound: a number, or a layout entry's number (less one for hi). */
uint32_t resolveBound(const char *text, const DiskLayout *layout, uint32_t isHi, uint32_t *value) {
  // A number is tried first, so a bound that parses as a number is never looked up by name.
  if (parseNumber(text, strlen(text), value)) return TRUE;
  if (layout == nullptr) return FALSE;
  for (uint32_t i = 0; i < layout->count; i++) {
    if (strncmp(layout->entries[i].name, text, DISK_CONFIG_NAME_SIZE) != 0) continue;
    *value = isHi ? layout->entries[i].number - 1 : layout->entries[i].number;
    return TRUE;
  }
  return FALSE;
}

/* One partition from its key: number after the prefix, then lo, hi, format. */
uint32_t readPartition(const char *key, const char *prefix, const DiskLayout *layout, DiskPartition *partition) {
  // The partition number is the run of digits right after the prefix; no digits fails.
  const char *digits = afterPrefix(key, prefix);
  size_t length = 0;
  while (isdigit(static_cast<unsigned char>(digits[length]))) length++;
  if (length == 0 || !parseNumber(digits, length, &partition->number)) return FALSE;
  char lo[BOUND_TEXT_SIZE];
  char hi[BOUND_TEXT_SIZE];
  if (sysparam_get_string(key, "lo", lo, sizeof lo) != SYSPARAM_OK) return FALSE;
  if (sysparam_get_string(key, "hi", hi, sizeof hi) != SYSPARAM_OK) return FALSE;
  if (sysparam_get_string(key, "format", partition->format, sizeof partition->format) != SYSPARAM_OK) return FALSE;
  // Bounds are resolved only after all three strings are read. With a null layout only numeric
  // bounds succeed.
  if (!resolveBound(lo, layout, FALSE, &partition->lo)) return FALSE;
  if (!resolveBound(hi, layout, TRUE, &partition->hi)) return FALSE;
  return TRUE;
}

uint32_t countKeysWithPrefix(const char *prefix) {
  char key[KEY_SIZE];
  copyCut(key, sizeof key, prefix, strlen(prefix));
  uint32_t count = 0;
  while (nextKeyWithPrefix(key, prefix)) count++;
  return count;
}

/* Appends the extra options after a "," when the text is not empty. */
void appendExtra(char *out, size_t outSize, const char *extra) {
  // The comma is added only when something is already there. snprintf cuts the result to outSize.
  if (extra == nullptr || *extra == '\0') return;
  size_t used = strlen(out);
  snprintf(out + used, outSize - used, "%s%s", used > 0 ? "," : "", extra);
}

}  // namespace

uint32_t diskConfig_readGlobalVolume(char *device, uint32_t *unit, uint32_t *index) {
  return readVolume(GLOBAL_VOLUME, device, unit, index);
}

uint32_t diskConfig_readLocalVolume(char *device, uint32_t *unit, uint32_t *index) {
  return readVolume(LOCAL_VOLUME, device, unit, index);
}

uint32_t diskConfig_nextToken(const char *text, const char **start, const char **end) {
  while (*text != '\0' && isspace(static_cast<unsigned char>(*text))) text++;
  if (*text == '\0') return FALSE;
  *start = text;
  while (*text != '\0' && !isspace(static_cast<unsigned char>(*text))) text++;
  *end = text;
  return TRUE;
}

// Returns a calloc'd layout the caller frees. It returns null when no layout fits diskSize
// (bestSize stays 0) or when any read or entry fails.
DiskLayout *diskConfig_readLayout(uint32_t diskSize, const char *diskName, int32_t diskIndex) {
  char prefix[LAYOUT_PREFIX_MAX + 1];
  if (!makePrefix(prefix, LAYOUT_PREFIX_MAX, LAYOUTS, diskName, diskIndex)) return nullptr;
  uint32_t bestSize;
  char bestName[DISK_CONFIG_NAME_SIZE] = "";
  if (!findBestLayout(prefix, diskSize, &bestSize, bestName) || bestSize == 0) return nullptr;

  char path[KEY_SIZE];
  char text[LAYOUT_TEXT_SIZE];
  // The entries text is what sysparam_first_key returns for the chosen layout's path.
  snprintf(path, sizeof path, "%s%s", prefix, bestName);
  if (sysparam_first_key(path, text, sizeof text) != SYSPARAM_OK) return nullptr;

  // Tokens are counted first to size the trailing array. If fewer tokens are parsed, the remaining
  // entries stay zeroed from calloc.
  uint32_t count = countTokens(text);
  DiskLayout *layout =
      static_cast<DiskLayout *>(calloc(1, offsetof(DiskLayout, entries) + count * sizeof(DiskLayoutEntry)));
  if (layout == nullptr) return nullptr;
  copyCut(layout->name, sizeof layout->name, bestName, strlen(bestName));
  layout->size = bestSize;
  layout->count = count;
  const char *at = text;
  const char *start;
  const char *end;
  for (uint32_t i = 0; i < count && diskConfig_nextToken(at, &start, &end); i++, at = end) {
    if (parseLayoutEntry(start, end, &layout->entries[i])) continue;
    free(layout);
    return nullptr;
  }
  return layout;
}

// Walks the keys twice: once to count them and size the array, then to read each partition.
uint32_t diskConfig_readPartitions(const DiskLayout *layout, const char *diskName, int32_t diskIndex,
                                   DiskPartition **partitions, uint32_t *count) {
  *partitions = nullptr;
  *count = 0;
  char prefix[PARTITION_PREFIX_MAX + 1];
  if (!makePrefix(prefix, PARTITION_PREFIX_MAX, PARTITIONS, diskName, diskIndex)) return FALSE;
  uint32_t expected = countKeysWithPrefix(prefix);
  // With no partition keys it fails before anything is allocated.
  if (expected == 0) return FALSE;
  DiskPartition *array = static_cast<DiskPartition *>(calloc(expected, sizeof(DiskPartition)));
  if (array == nullptr) return FALSE;

  /* The parameters may change between the two walks: never store more
  ** partitions than were counted. */
  char key[KEY_SIZE];
  copyCut(key, sizeof key, prefix, strlen(prefix));
  uint32_t stored = 0;
  while (stored < expected && nextKeyWithPrefix(key, prefix)) {
    if (!readPartition(key, prefix, layout, &array[stored])) {
      free(array);
      return FALSE;
    }
    stored++;
  }
  *partitions = array;
  *count = stored;
  return TRUE;
}

// Options depend on the partition's format. For example, hafsfat with unit 0, partition 2 and
// extra "ro" gives "unit=0,partition=2,activate_err,ro".
void diskConfig_mountOptions(uint32_t, uint32_t unit, const DiskPartition *partition, const char *extra, char *out,
                             size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  // Cleared first, so an unknown format yields only the extra options.
  out[0] = '\0';
  if (strncmp(partition->format, "hafsfat", sizeof partition->format) == 0)
    snprintf(out, outSize, "unit=%lu,partition=%lu,activate_err", static_cast<unsigned long>(unit),
             static_cast<unsigned long>(partition->number));
  else if (strncmp(partition->format, "jeff", sizeof partition->format) == 0)
    snprintf(out, outSize, "unit=%lu,lo=%lu,hi=%lu,force_transaction_mode", static_cast<unsigned long>(unit),
             static_cast<unsigned long>(partition->lo), static_cast<unsigned long>(partition->hi));
  appendExtra(out, outSize, extra);
}

// Only hafsfat gets fixed format options; other formats get just the extras.
void diskConfig_formatOptions(uint32_t, uint32_t, const DiskPartition *partition, const char *extra, char *out,
                              size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  out[0] = '\0';
  if (strncmp(partition->format, "hafsfat", sizeof partition->format) == 0)
    snprintf(out, outSize, "clustersize=16,masterrecords=16");
  appendExtra(out, outSize, extra);
}
