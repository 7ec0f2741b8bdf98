/*
** Blocks of table cells (see cell_blocks.h).
*/
#include "cell_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr size_t kSmallestKept = 256 * 1024; /* smaller blocks the heap serves well */
constexpr int kKept = 3; /* the old and the new table of a step, and a table its value rules read */

constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr size_t kSmallestMapped = kHugePage; /* smaller blocks come from the heap */
constexpr size_t kSpareShare = 8;             /* a new mapped block is 1/8 larger than asked */

/* ---- mapped blocks ---- */

/* The length of every mapped block that exists, by its address; a block
** not found here came from the heap. */
struct Mappings {
  std::mutex mutex;
  std::unordered_map<void *, size_t> lengths;
};

Mappings &mappings() {
  static Mappings *all = new Mappings; /* never destroyed: tables may outlive static destruction */
  return *all;
}

size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

/* A fresh zeroed mapping of at least bytes that starts on a huge-page
** boundary; the parts before and after it are given back at once. */
void *mapAligned(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t length = roundUp(bytes, page);
  if (length < bytes || length > SIZE_MAX - kHugePage) return nullptr;
  void *mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto *base = static_cast<char *>(mapped);
  auto *block = reinterpret_cast<char *>(roundUp(reinterpret_cast<uintptr_t>(base), kHugePage));
  if (block > base) munmap(base, static_cast<size_t>(block - base));
  size_t tail = static_cast<size_t>(base + length + kHugePage - (block + length));
  if (tail > 0) munmap(block + length, tail);
#ifdef MADV_HUGEPAGE
  madvise(block, length, MADV_HUGEPAGE); /* a hint: without huge pages the block works all the same */
#endif
  Mappings &all = mappings();
  std::lock_guard<std::mutex> lock(all.mutex);
  all.lengths[block] = length;
  return block;
}

/* Returns a block to where it came from. */
void release(void *block) {
  if (block == nullptr) return;
  Mappings &all = mappings();
  size_t length = 0;
  {
    std::lock_guard<std::mutex> lock(all.mutex);
    auto found = all.lengths.find(block);
    if (found != all.lengths.end()) {
      length = found->second;
      all.lengths.erase(found);
    }
  }
  if (length > 0)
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

void *cellBlockTake(size_t *bytes, bool growing) {
  Block *chosen = nullptr;
  for (Block &b : kept.blocks) {
    if (b.memory == nullptr || b.bytes < *bytes) continue;
    if (chosen == nullptr || (growing ? b.bytes > chosen->bytes : b.bytes < chosen->bytes)) chosen = &b;
  }
  if (chosen == nullptr) {
    if (*bytes < kSmallestMapped) return malloc(*bytes);
    size_t roomier = *bytes + *bytes / kSpareShare;
    if (roomier > *bytes) *bytes = roomier;
    return mapAligned(*bytes);
  }
  void *memory = chosen->memory;
  *bytes = chosen->bytes;
  *chosen = Block{};
  return memory;
}

void *cellBlockTakeZeroed(size_t bytes) {
  return bytes >= kSmallestMapped ? mapAligned(bytes) : calloc(1, bytes); /* a fresh mapping is zero */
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
