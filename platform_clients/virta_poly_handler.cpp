/*
** The database interface trace object and the library callbacks of the
** module (see virta_dbagent.h). Nothing registers the callbacks; they are
** kept with the texts the library would get from them.
*/
#include <cstdio>

#include "virta_dbagent.h"

namespace {

constexpr char TE_UNIT[] = "virta_poly_handler";

const char *errorText(int32_t code) {
  static const char *const texts[] = {"Internal inconsistency", "Out of heap memory", "Warm restart failure",
                                      "Checksum error", "Load file not found", "Load file error", "Disk error"};
  // Codes 1 to 7 index the table; anything else, 0 and negatives included, gives "Unknown error".
  return code >= 1 && code <= 7 ? texts[code - 1] : "Unknown error";
}

}  // namespace

// Stays the default trace object until VirtaPoly_init defines the module's own.
TeObject *virtaDbiIfObject = &teDefaultObject;

void VirtaPoly_init() { teDefineObject("VIRTA_DBI_IF", &virtaDbiIfObject); }

void VirtaPoly_errorCb(void *, int32_t code) {
  TE_TRACEF(TE_ERROR, "Database error: %s (%d)", errorText(code), static_cast<int>(code));
}

// Splits system time into whole seconds and microseconds. With a 1000 µs tick, 2500 ticks and 300
// µs into the tick, out becomes {2, 500 × 1000 + 300 = 500300}.
void VirtaPoly_timeCb(uint32_t out[2]) {
  OSTICK microsInTick = 0;
  OSTICK ticks = get_systime(&microsInTick);
  OSTICK tickLength = system_tick();
  OSTICK ticksPerSecond = 1000000 / tickLength;
  OSTICK seconds = ticks / ticksPerSecond;
  out[0] = seconds;
  out[1] = (ticks - seconds * ticksPerSecond) * tickLength + microsInTick;
}

void poly_server_ready() {
  TE_TRACE(TE_INFO, "poly_server_ready");
  if (TE_ON(TE_RETURN)) teTrace2(TE_RETURN, TE_UNIT, __LINE__, nullptr, teCurrentObject, virtaDbiIfObject);
}

void VirtaPoly_logCb(int32_t m, int32_t kind, int32_t c, const char *text) {
  char line[TE_MAX_TEXT];
  snprintf(line, sizeof line, "%s, m:%d s:%d c:%d", text ? text : "", static_cast<int>(m), static_cast<int>(kind),
           static_cast<int>(c));
  // Kinds 1 and 2 trace at detail 5 on the interface object, except kind 2 with m 1, which goes
  // raw to stdout. Kind 3 is info, kinds 4 and 5 are errors, and anything else is dropped.
  switch (kind) {
    case 1:
    case 2:
      if (kind == 2 && m == 1) {
        fputs(text ? text : "", stdout);
        fflush(stdout);
      } else if (teEnabled(virtaDbiIfObject, TE_DETAIL5)) {
        teTrace2(TE_DETAIL5, TE_UNIT, __LINE__, line, teCurrentObject, virtaDbiIfObject);
      }
      break;
    case 3: TE_TRACE(TE_INFO, line); break;
    case 4:
    case 5: TE_TRACE(TE_ERROR, line); break;
    default: break;
  }
}

void VirtaPoly_idleCb1() {}
void VirtaPoly_idleCb2() {}
void VirtaPoly_idleCb3() {}
void VirtaPoly_idleCb4() {}
void VirtaPoly_idleCb5() {}
void VirtaPoly_idleCb6() {}
void VirtaPoly_idleCb7() {}
int32_t VirtaPoly_refuseCb() { return -1; }
