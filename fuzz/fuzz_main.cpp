/*
** The libFuzzer entry of a fuzz target (see harness.h).
*/
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::target().run(data, size);
  return 0;
}
