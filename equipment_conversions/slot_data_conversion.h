/*
** Slot data conversion: the subrack slot table EqcBdhSlotData becomes
** EqcNprSlotData_1 (slot FRO id, slot type, slot position, subrack FRO id),
** every row copied unchanged, and a subrack that has exactly eight slots
** gets the twenty slots it lacks (positions 9 to 28, slot type 0) with the
** lowest free slot FRO ids.
**
** Slots are 0x28000000 + index (0 to 279), subracks 0x20000000 + index
** (0 to 9). No CONVERT, FINISH or request list runs these steps.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily slotDataFamily;

constexpr int32_t SLOT_FRO_ID_BASE = 0x28000000;
constexpr int32_t SLOT_COUNT = 280;
constexpr int32_t SUBRACK_FRO_ID_BASE = 0x20000000;
constexpr int32_t SUBRACK_COUNT = 10;

BOOL EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EqcBdhSlotData(DbClientEnvironment *dbEnv, char *reason);
