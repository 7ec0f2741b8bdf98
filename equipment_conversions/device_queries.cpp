/*
** The helpers the device units share (see device_queries.h).
*/
#include "device_queries.h"

#include <cstring>

int32_t devUserValue(const SueCallbackRecord *record) {
  int32_t value = 0;
  memcpy(&value, record->userValue, sizeof value);
  return value;
}
