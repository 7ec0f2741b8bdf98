/*
** The helpers the device units share (see device_queries.h).
*/
#include "device_queries.h"

#include <cstring>

#include "database_access.h"

BOOL devCheckTable(DbClientEnvironment *dbEnv, const char *table, uint32_t *present) {
  if (BlibSueCheckTable(dbEnv, table, present, nullptr)) return TRUE;
  dbEnv->error = 1;
  return FALSE;
}

int32_t devUserValue(const SueCallbackRecord *record) {
  int32_t value = 0;
  memcpy(&value, record->userValue, sizeof value);
  return value;
}
