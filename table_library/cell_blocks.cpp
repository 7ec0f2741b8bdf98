/*
** Blocks of table cells (see cell_blocks.h).
*/
#include "cell_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {

constexpr size_t kSmallestKept = 256 * 1024; /* smaller blocks the heap serves well */
/* The old and the new table of a step. A third block (a table a value rule
** reads) would be held beside the two largest tables of the run through
** every later step; it is made afresh when needed. */
constexpr int kKept = 2;

constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr size_t kSmallestMapped = kHugePage; /* smaller blocks come from the heap */
constexpr size_t kSpareShare = 8;             /* a new mapped block is 1/8 larger than asked */

/* ---- mapped blocks ---- */

/* Every mapped block that exists, with its length; a block not found here
** came from the heap. Blocks of megabytes are few at any time; when every
** place is taken, a block comes from the heap. The table has no destructor
** to run, so a table given back late at exit still finds it. */
constexpr int kMappedPlaces = 64;
struct Mapping {
  void *block;
  size_t length;
};
struct Mappings {
  std::mutex mutex;
  Mapping places[kMappedPlaces];
};
Mappings mappings;
static_assert(std::is_trivially_destructible_v<Mappings>);

/* Takes a place for a new block; false when every place is taken. */
bool enter(void *block, size_t length) {
  std::lock_guard<std::mutex> lock(mappings.mutex);
  for (Mapping &m : mappings.places)
    if (m.block == nullptr) {
      m = {block, length};
      return true;
    }
  return false;
}

/* The length of a mapped block, 0 for a heap block. */
size_t lengthOf(void *block) {
  std::lock_guard<std::mutex> lock(mappings.mutex);
  for (Mapping &m : mappings.places)
    if (m.block == block) return m.length;
  return 0;
}

/* A mapped block moved or resized by the system: its place follows it. */
void moved(void *from, void *to, size_t length) {
  std::lock_guard<std::mutex> lock(mappings.mutex);
  for (Mapping &m : mappings.places)
    if (m.block == from) {
      m = {to, length};
      return;
    }
  assert(false && "a mapped block has its place");
}

/* The length of a mapped block, whose place is freed; 0 for a heap block. */
size_t leave(void *block) {
  std::lock_guard<std::mutex> lock(mappings.mutex);
  for (Mapping &m : mappings.places)
    if (m.block == block) {
      size_t length = m.length;
      m = {nullptr, 0};
      return length;
    }
  return 0;
}

size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

/* A fresh zeroed mapping of length bytes (whole pages) that starts on a
** huge-page boundary; the parts before and after it are given back at
** once. Null when the system refuses. */
char *mapOnHugeBoundary(size_t length) {
  if (length > SIZE_MAX - kHugePage) return nullptr;
  void *mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto *base = static_cast<char *>(mapped);
  auto *block = reinterpret_cast<char *>(roundUp(reinterpret_cast<uintptr_t>(base), kHugePage));
  if (block > base) munmap(base, static_cast<size_t>(block - base));
  size_t tail = static_cast<size_t>(base + length + kHugePage - (block + length));
  if (tail > 0) munmap(block + length, tail);
  return block;
}

/* Offers a mapped block to the kernel for huge pages: a hint, without
** huge pages the block works all the same. */
void adviseHugePages(void *block, size_t length) {
#ifdef MADV_HUGEPAGE
  madvise(block, length, MADV_HUGEPAGE);
#else
  (void)block;
  (void)length;
#endif
}

/* A new mapped block of at least bytes (see mapOnHugeBoundary). */
void *mapAligned(size_t bytes) {
  const size_t length = roundUp(bytes, pageSize());
  if (length < bytes) return nullptr;
  char *block = mapOnHugeBoundary(length);
  if (block == nullptr) return nullptr;
  if (!enter(block, length)) {
    munmap(block, length);
    return nullptr;
  }
  adviseHugePages(block, length);
  return block;
}

/* A mapped block of length bytes grown to wanted bytes, its pages kept:
** where it lies when the room after it is free, otherwise moved by the
** system onto a huge-page boundary, so that its huge pages stay whole (a
** block moved anywhere else would be served with small pages from then
** on). MAP_FAILED when the system refuses; the block is then unchanged. */
void *remapGrown(void *block, size_t length, size_t wanted) {
  void *grown = mremap(block, length, wanted, 0);
  if (grown != MAP_FAILED) return grown;
  char *target = mapOnHugeBoundary(wanted);
  if (target == nullptr) return MAP_FAILED;
  grown = mremap(block, length, wanted, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (grown == MAP_FAILED) munmap(target, wanted);
  return grown;
}

/* Returns a block to where it came from. */
void release(void *block) {
  if (block == nullptr) return;
  if (size_t length = leave(block); length > 0)
    munmap(block, length);
  else
    free(block);
}

/* ---- kept blocks ---- */

struct Block {
  void *memory = nullptr;
  size_t bytes = 0;
};

/* The blocks a process keeps; freed when the process ends. */
struct KeptBlocks {
  Block blocks[kKept];
  ~KeptBlocks() { releaseAll(); }
  void releaseAll() {
    for (Block &b : blocks) {
      release(b.memory);
      b = Block{};
    }
  }
};

thread_local KeptBlocks kept;

}  // namespace

void *cellBlockTakeKept(size_t *bytes, bool growing) {
  Block *chosen = nullptr;
  for (Block &b : kept.blocks) {
    if (b.memory == nullptr || b.bytes < *bytes) continue;
    if (chosen == nullptr || (growing ? b.bytes > chosen->bytes : b.bytes < chosen->bytes)) chosen = &b;
  }
  if (chosen == nullptr) return nullptr;
  void *memory = chosen->memory;
  *bytes = chosen->bytes;
  *chosen = Block{};
  return memory;
}

void *cellBlockGrowKept(size_t *bytes, void *own) {
  Block *largest = nullptr;
  for (Block &b : kept.blocks)
    if (b.memory != nullptr && (largest == nullptr || b.bytes > largest->bytes)) largest = &b;
  if (largest == nullptr || lengthOf(largest->memory) <= lengthOf(own)) return nullptr;
  void *grown = cellBlockGrow(largest->memory, bytes);
  if (grown != nullptr) *largest = Block{};
  return grown;
}

void *cellBlockTake(size_t *bytes, bool growing) {
  if (void *memory = cellBlockTakeKept(bytes, growing)) return memory;
  if (*bytes < kSmallestMapped) return malloc(*bytes);
  const size_t roomier = *bytes + *bytes / kSpareShare;
  const size_t mappedBytes = roomier > *bytes ? roomier : *bytes; /* as asked when the sum overflows */
  if (void *mapped = mapAligned(mappedBytes)) {
    *bytes = mappedBytes;
    return mapped;
  }
  return malloc(*bytes);
}

void *cellBlockTakeZeroed(size_t bytes) {
  void *mapped = bytes >= kSmallestMapped ? mapAligned(bytes) : nullptr; /* a fresh mapping is zero */
  return mapped != nullptr ? mapped : calloc(1, bytes);
}

void *cellBlockGrow(void *block, size_t *bytes) {
  size_t length = lengthOf(block);
  if (length == 0) return nullptr;
  const size_t wanted = roundUp(*bytes, pageSize());
  if (wanted <= length) {
    *bytes = length;
    return block;
  }
  void *grown = remapGrown(block, length, wanted);
  if (grown == MAP_FAILED) return nullptr;
  moved(block, grown, wanted);
  adviseHugePages(grown, wanted);
  *bytes = wanted;
  return grown;
}

void cellBlockDiscard(void *from, size_t bytes) {
  const size_t page = kHugePage; /* a huge page given back in part would be split for good */
  auto start = roundUp(reinterpret_cast<uintptr_t>(from), page);
  auto end = (reinterpret_cast<uintptr_t>(from) + bytes) / page * page;
  if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}

void cellBlockGive(void *block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kSmallestKept) {
    release(block);
    return;
  }
  /* The block takes a free place, or the place of the smallest kept block
  ** when it is larger than that one. */
  Block *place = &kept.blocks[0];
  for (Block &b : kept.blocks)
    if (b.memory == nullptr || (place->memory != nullptr && b.bytes < place->bytes)) place = &b;
  if (place->memory != nullptr && place->bytes >= bytes) {
    release(block);
    return;
  }
  release(place->memory);
  *place = Block{block, bytes};
}

void cellBlocksRelease() { kept.releaseAll(); }
