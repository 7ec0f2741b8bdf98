/*
** The contract between the trace client linked into every load module and
** the trace-and-error kernel extension "traceAndErrorInit": the trace object
** and record layouts and the extension's function numbers.
*/
#pragma once

#include <cstdint>

constexpr uint32_t TE_OBJECT_MAGIC = 0x00303D39;
constexpr uint32_t TE_FLAG_EXTRA_NAME = 0x200;

struct TeObject {
  uint32_t magic;
  uint32_t flags;
  uint32_t reserved1;
  uint32_t enableMask;
  uint32_t usedMask;
  uint32_t reserved2;
  char name[64];
};

/* Extra part of a bus-data record. */
struct TeExtra {
  uint32_t a;
  uint32_t b;
  char name[128];
};

struct TeRecord {
  uint32_t group;
  const char *unit;
  uint16_t line;
  const char *text;
  const void *data;
  uint16_t dataLength;
  TeObject *object;
  TeObject *object2;
  TeExtra *extra;
};

/* Function numbers of the extension. */
enum TeFunction : uint32_t {
  TE_FN_RELEASE_OBJECT = 1,
  TE_FN_DEFINE_OBJECT = 2,
  TE_FN_PROCESS_OBJECT = 3,
  TE_FN_FILL_HANDLE = 4,
  TE_FN_WRITE = 5,
  TE_FN_DATA_WANTED = 8,
  TE_FN_TEXT_BUFFER = 9,
  TE_FN_INIT = 10,
  TE_FN_FORMAT = 0x72957213,
};
