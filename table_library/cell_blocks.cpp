/*
** Blocks of table cells kept for reuse (see cell_blocks.h).
*/
#include "cell_blocks.h"

#include <cstdlib>

namespace {

constexpr size_t kSmallestKept = 256 * 1024; /* smaller blocks the heap serves well */
constexpr size_t kLargestKept = 8 * 1024 * 1024;
constexpr int kKept = 2; /* the old and the new table of a step */

struct Block {
  void *memory = nullptr;
  size_t bytes = 0;
};

/* The blocks a process keeps; freed when the process ends. */
struct KeptBlocks {
  Block blocks[kKept];
  ~KeptBlocks() { release(); }
  void release() {
    for (Block &b : blocks) {
      free(b.memory);
      b = Block{};
    }
  }
};

thread_local KeptBlocks kept;

}  // namespace

void *cellBlockTake(size_t *bytes) {
  Block *best = nullptr;
  for (Block &b : kept.blocks)
    if (b.memory != nullptr && b.bytes >= *bytes && (best == nullptr || b.bytes < best->bytes)) best = &b;
  if (best == nullptr) return malloc(*bytes);
  void *memory = best->memory;
  *bytes = best->bytes;
  *best = Block{};
  return memory;
}

void cellBlockGive(void *block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kSmallestKept || bytes > kLargestKept) {
    free(block);
    return;
  }
  /* The block takes a free place, or the place of the smallest kept block
  ** when it is larger than that one. */
  Block *place = &kept.blocks[0];
  for (Block &b : kept.blocks)
    if (b.memory == nullptr || (place->memory != nullptr && b.bytes < place->bytes)) place = &b;
  if (place->memory != nullptr && place->bytes >= bytes) {
    free(block);
    return;
  }
  free(place->memory);
  *place = Block{block, bytes};
}

void cellBlocksRelease() { kept.release(); }
