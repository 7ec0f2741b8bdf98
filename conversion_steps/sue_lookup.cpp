/*
** A lookup table read at most once per step, at the first lookup a rule
** asks for (see sue_lookup.h).
*/
#include "sue_lookup.h"

#include <cassert>

#include "sue_queries.h"
#include "sue_step.h"

void SueKeyedLookup::take(const SueCallbackRecord *record) {
  int32_t key = 0;
  int32_t error = 0;
  /* A key no integer equals is one that no rule's query would have matched. */
  if (!sueTryIntColumn(record, keyColumn_, &key, &error)) return;
  int32_t value = 0;
  if (sueTryIntColumn(record, valueColumn_, &value, &error)) {
    entries_[key].value = value;
    return;
  }
  if (unreadable_ == SueUnreadableValue::CountsAsNoRow) return;
  Entry &entry = entries_[key];
  if (!entry.unreadable) {
    entry.unreadable = true;
    entry.error = error;
  }
}

void SueKeyedLookup::readRows() {
  SueStepContext *step = sueRunningStep();
  assert(step != nullptr); /* a value rule runs inside its step */
  switch (read_()) {
    case SueTables::Present:
      reading_ = Reading::Done;
      return;
    case SueTables::Absent:
      reading_ = Reading::Absent;
      return;
    case SueTables::Failed:
      reading_ = Reading::Failed;
      step->unreadLookup = table_;
      return;
  }
}

SueFound SueKeyedLookup::find(const char *unit, int32_t key, int32_t *value) {
  if (reading_ == Reading::NotYet) readRows();
  if (reading_ != Reading::Done) return SueFound::Unknown;
  auto found = entries_.find(key);
  if (found == entries_.end()) return SueFound::None;
  const Entry &entry = found->second;
  if (entry.unreadable) {
    SueStepContext *step = sueRunningStep();
    assert(step != nullptr); /* a value rule runs inside its step */
    sueColumnFault(unit, step->dbEnv, valueColumn_, entry.error);
    step->unreadLookup = table_;
    return SueFound::Unknown;
  }
  *value = entry.value;
  return SueFound::Value;
}
