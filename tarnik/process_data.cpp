/*
** Per-process data (see process_data.h). Only one process of the module
** runs at a time, so the tables need no lock.
*/
#include "process_data.h"

#include <array>
#include <map>

#include "kernel.h"

namespace {

struct ProcessDataKeyEntry {
  uint32_t inUse;
  uint32_t key;
  ProcessDataDestructor destructor;
};

struct ProcessDataKeyTable {
  uint32_t count; /* entries handed out so far, in use or freed */
  ProcessDataKeyEntry entries[PROCESS_DATA_MAX_KEYS];
};

ProcessDataKeyTable keyTable = {};

/* Values by process; a key's value sits at the key's entry index. */
using ProcessValues = std::array<void *, PROCESS_DATA_MAX_KEYS>;
std::map<PROCESS, ProcessValues> values;

ProcessDataKeyEntry *entryOf(uint32_t key) {
  if (key == 0 || key > keyTable.count) return nullptr;
  ProcessDataKeyEntry &entry = keyTable.entries[key - 1];
  return entry.inUse ? &entry : nullptr;
}

}  // namespace

uint32_t processDataKeyCreate(ProcessDataDestructor destructor) {
  for (uint32_t i = 0; i < PROCESS_DATA_MAX_KEYS; i++) {
    ProcessDataKeyEntry &entry = keyTable.entries[i];
    if (i < keyTable.count && entry.inUse) continue;
    entry = {1, i + 1, destructor};
    if (i >= keyTable.count) keyTable.count = i + 1;
    return entry.key;
  }
  return 0;
}

void processDataKeyDelete(uint32_t key) {
  ProcessDataKeyEntry *entry = entryOf(key);
  if (entry == nullptr) return;
  entry->inUse = 0;
  for (auto &[pid, slots] : values) slots[key - 1] = nullptr;
}

void *processDataGet(uint32_t key) {
  if (entryOf(key) == nullptr) return nullptr;
  auto it = values.find(current_process());
  return it == values.end() ? nullptr : it->second[key - 1];
}

bool processDataSet(uint32_t key, void *value) {
  if (entryOf(key) == nullptr) return false;
  values[current_process()][key - 1] = value;
  return true;
}

void runProcessDataDestructors() {
  auto it = values.find(current_process());
  if (it == values.end()) return;
  for (uint32_t i = keyTable.count; i-- > 0;) {
    ProcessDataKeyEntry &entry = keyTable.entries[i];
    void *old = it->second[i];
    if (!entry.inUse || old == nullptr) continue;
    it->second[i] = nullptr;
    if (entry.destructor != nullptr) entry.destructor(old);
  }
  values.erase(current_process());
}
