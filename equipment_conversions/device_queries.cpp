/*
** The helpers the device units share (see device_queries.h).
*/
#include "device_queries.h"

#include <cstring>

#include "database_access.h"
#include "sue_step.h"
#include "te_handlers.h"

BOOL devCheckTable(DbClientEnvironment *dbEnv, const char *table, uint32_t *present) {
  if (BlibSueCheckTable(dbEnv, table, present, nullptr)) return TRUE;
  dbEnv->error = 1;
  return FALSE;
}

void devQueryNotStarted(SueStatementSet *set, DbClientEnvironment *dbEnv, SueCallbackRecord *record) {
  TE_UNIT_TRACEF(set->unit, TE_ERROR, set->texts->queryFailure, -1, 0, "query not started");
  dbEnv->error = 1;
  set->pending--;
  SIGNAL *buffer = reinterpret_cast<SIGNAL *>(record);
  FREE_BUF_FL(&buffer);
}

BOOL devReadInt(const char *unit, const SueCallbackRecord *record, const char *column, int32_t *value) {
  if (virtaDbApi.dbiGetColumn(record->queryHandle, column, value, sizeof *value)) return TRUE;
  /* eqcSueConvertError */
  int32_t error = virtaDbApi.dbiGetLastError(record->queryHandle, nullptr, 0, nullptr);
  TE_UNIT_TRACEF(unit, TE_ERROR, "Error when copying %s column, error = %d", column, static_cast<int>(error));
  record->dbEnv->error = 1;
  return FALSE;
}

int32_t devUserValue(const SueCallbackRecord *record) {
  int32_t value = 0;
  memcpy(&value, record->userValue, sizeof value);
  return value;
}

namespace {

const MpSwAueElementList *runningList() {
  const SueStepContext *step = sueRunningStep();
  const MpSwAueElementList *list = step != nullptr ? step->list : nullptr;
  if (list == nullptr || list->elements == nullptr || list->numberOfElements <= 0) return nullptr;
  return list;
}

}  // namespace

int32_t devElementCount() {
  const MpSwAueElementList *list = runningList();
  return list != nullptr ? list->numberOfElements : 0;
}

int32_t *devElement(int32_t i, int32_t wordsPerElement) {
  const MpSwAueElementList *list = runningList();
  if (list == nullptr || i < 0 || i >= list->numberOfElements) return nullptr;
  return list->elements + static_cast<size_t>(i) * wordsPerElement;
}

const int32_t *devFindElement(int32_t wordsPerElement, int32_t keyWord, int32_t key) {
  for (int32_t i = 0; i < devElementCount(); i++) {
    const int32_t *element = devElement(i, wordsPerElement);
    if (element[keyWord] == key) return element;
  }
  return nullptr;
}
