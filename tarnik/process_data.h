/*
** Per-process data of the Tarnik module: keys, each with a destructor, and
** per process one value per key. When a process of the module ends, the
** destructors of its non-null values run (runProcessDataDestructors).
**
** The run-time library of the host calls nothing when a process is killed,
** so each process of the module holds a ProcessDataScope in its entry
** function: the scope runs the destructors when the process body ends,
** also when it unwinds because the process was killed.
*/
#pragma once

#include <cstdint>

using ProcessDataDestructor = void (*)(void *value);

constexpr uint32_t PROCESS_DATA_MAX_KEYS = 16;

/* A new key, or 0 when every key is in use. */
uint32_t processDataKeyCreate(ProcessDataDestructor destructor);
/* Frees the key; values of it are dropped without their destructor. */
void processDataKeyDelete(uint32_t key);
/* The calling process's value of the key (null when unset or no such key). */
void *processDataGet(uint32_t key);
/* false for a key not in use. */
bool processDataSet(uint32_t key, void *value);

/* For each key from the last to the first: when the calling process's
** value is not null, sets it to null and calls the key's destructor with
** the old value. */
void runProcessDataDestructors();

class ProcessDataScope {
 public:
  ProcessDataScope() = default;
  ~ProcessDataScope() { runProcessDataDestructors(); }
  ProcessDataScope(const ProcessDataScope &) = delete;
  ProcessDataScope &operator=(const ProcessDataScope &) = delete;
};
