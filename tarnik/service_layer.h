/*
** Tarnik's service layer: the static process "Tarnik_service" answers
** requests of the module's other processes by kind. Kind 5 reads a
** parameter by its name; the parameters are the environment variables of
** the module's block (seeded from the load-module configuration, set by
** the node's configuration at run time).
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"

constexpr SIGSELECT TARNIK_SERVICE_HUNT_SIG = 0x01016110;
constexpr SIGSELECT TARNIK_SERVICE_REQ = 0x01016111;
constexpr SIGSELECT TARNIK_SERVICE_RSP = 0x01016112;

constexpr uint32_t TARNIK_SERVICE_READ_PARAMETER = 5;
constexpr uint32_t TARNIK_SERVICE_DONE = 1; /* status of an answer that carries the value */

struct TarnikServiceReq {
  SIGSELECT sigNo;
  uint32_t kind;
  char name[64];
};

struct TarnikServiceRsp {
  SIGSELECT sigNo;
  uint32_t status; /* TARNIK_SERVICE_DONE, else 0 */
  uint32_t kind;
  char name[64];
  uint32_t valueLength;
  char value[256]; /* terminated */
};
static_assert(offsetof(TarnikServiceRsp, status) == 4 && offsetof(TarnikServiceRsp, valueLength) == 76 &&
              offsetof(TarnikServiceRsp, value) == 80);

/* Entry of the static process. */
void tarnikServiceProc();

/* Reads a parameter into value (cut to size - 1 and terminated); false
** when it cannot be read. */
bool serviceReadParameter(const char *name, char *value, size_t size);
