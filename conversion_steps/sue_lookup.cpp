/*
** A lookup table read once per step (see sue_lookup.h).
*/
#include "sue_lookup.h"

#include <cassert>

#include "sue_queries.h"
#include "sue_step.h"

void SueKeyedLookup::take(const SueCallbackRecord *record) {
  int32_t key = 0;
  int32_t error = 0;
  /* A key no integer equals is one that no rule's query would have matched. */
  if (!sueTryIntColumn(record, keyColumn, &key, &error)) return;
  Entry &entry = entries_[key];
  int32_t value = 0;
  if (sueTryIntColumn(record, valueColumn, &value, &error)) {
    entry.value = value;
  } else if (!entry.unreadable) {
    entry.unreadable = true;
    entry.error = error;
  }
}

SueFound SueKeyedLookup::find(const char *unit, int32_t key, int32_t *value) const {
  auto found = entries_.find(key);
  if (found == entries_.end()) return SueFound::None;
  const Entry &entry = found->second;
  if (entry.unreadable) {
    SueStepContext *step = sueRunningStep();
    assert(step != nullptr); /* a value rule runs inside its step */
    sueColumnFault(unit, step->dbEnv, valueColumn, entry.error);
    return SueFound::Failed;
  }
  *value = entry.value;
  return SueFound::Value;
}
