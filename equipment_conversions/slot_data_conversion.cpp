/*
** Slot data conversion (see slot_data_conversion.h): the step's own SQL.
** The query over the old table copies each row as it arrives and counts
** the slot FRO ids and the slots of each subrack in the unit's tables;
** after the copy the subracks of eight slots are filled up.
*/
#include "slot_data_conversion.h"

#include <cstdio>

#include "database_access.h"
#include "sue_common.h"
#include "sue_queries.h"
#include "sue_statements.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1";

constexpr char kCreateNewTable[] =
    "create table EqcNprSlotData_1 (persistent,theclientsuniqueid integer primary key,slottype integer,"
    "slotposition integer,subrackfroid integer)";

/* A subrack of this many slots lacks the slots at the positions after. */
constexpr uint32_t kShortSubrackSlots = 8;
constexpr int32_t kFirstAddedPosition = 9;
constexpr int32_t kLastAddedPosition = 28;
constexpr int32_t kAddedSlotType = 0;

/* The unit's statement routines, with their own pending counter. */
SueStatementSet eqcSue{TE_UNIT, &SueTexts_EqcSue, 0, 0};
using EqcSue = SueStatements<eqcSue>;

/* How often each slot FRO id was met, and how many slots each subrack has. */
struct SlotCounts : SueStepScratch { uint32_t slotUse[SLOT_COUNT] = {}; uint32_t subrackSlots[SUBRACK_COUNT] = {}; };

/* The step's before routine (its after routine, sueEndScratch, releases the counts). */
BOOL EqcSueClearSlotTables(SueStepContext &step) {
  TE_ENTRY_TRACE("EqcSueClearSlotTables");
  /* The step's scratch record, every count 0. */
  sueStartScratch<SlotCounts>(step);
  TE_LEAVE(TRUE);
}

/* The index of a FRO id above its base; the difference wraps as on the
** target, so that any stored id gives an index (most out of range). */
int32_t indexAbove(int32_t froId, int32_t base) {
  return static_cast<int32_t>(static_cast<uint32_t>(froId) - static_cast<uint32_t>(base));
}

/* The lowest slot FRO id not in use, now marked used; 0 when all are. */
int32_t EqcSueAllocSlotFroId() {
  TE_ENTRY_TRACE("EqcSueAllocSlotFroId");
  for (int32_t index = 0; index < SLOT_COUNT; index++) {
    if (sueRunningScratch<SlotCounts>().slotUse[index] != 0) continue;
    sueRunningScratch<SlotCounts>().slotUse[index] = 1;
    TE_LEAVE(SLOT_FRO_ID_BASE + index);
  }
  TE_LEAVE(0);
}

DbiHandle EqcNprSlotDataInsert(DbClientEnvironment *dbEnv, int32_t froId, int32_t slotType, int32_t slotPosition,
                               int32_t subrackFroId) {
  TE_ENTRY_TRACE("EqcNprSlotDataInsert");
  char sql[256];
  snprintf(sql, sizeof sql,
           "insert into EqcNprSlotData_1(theclientsuniqueid, slottype, slotposition, subrackfroid) "
           "values(%d, %d, %d, %d)",
           static_cast<int>(froId), static_cast<int>(slotType), static_cast<int>(slotPosition),
           static_cast<int>(subrackFroId));
  TE_TRACEF(TE_DETAIL5, "EqcNprSlotData_1::Insert %d, %d, %d, %d", static_cast<int>(froId),
            static_cast<int>(slotType), static_cast<int>(slotPosition), static_cast<int>(subrackFroId));
  TE_LEAVE(EqcSue::execute(dbEnv, sql));
}

/* ---- the copy ---- */

void countSlot(int32_t froId) {
  const int32_t index = indexAbove(froId, SLOT_FRO_ID_BASE);
  if (index < 0 || index >= SLOT_COUNT) {
    TE_TRACEF(TE_INFO,
              "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Hash key(%d) for slot froId(%d) is out of range(%d-%d)",
              static_cast<int>(index), static_cast<int>(froId), 0, static_cast<int>(SLOT_COUNT));
    return;
  }
  if (++sueRunningScratch<SlotCounts>().slotUse[index] > 1)
    TE_TRACEF(TE_INFO,
              "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Found multiple slots(%d) with the same froId:%d in "
              "table 'EqcBdhSlotData'?",
              static_cast<int>(index), static_cast<int>(froId));
}

void countSubrackSlot(int32_t subrackFroId) {
  const int32_t index = indexAbove(subrackFroId, SUBRACK_FRO_ID_BASE);
  if (index < 0 || index >= SUBRACK_COUNT) {
    TE_TRACEF(TE_INFO,
              "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Hash key(%d) for rack froId(%d) is out of range(%d-%d)",
              static_cast<int>(index), static_cast<int>(subrackFroId), 0, static_cast<int>(SUBRACK_COUNT));
    return;
  }
  sueRunningScratch<SlotCounts>().subrackSlots[index]++;
}

/* Row callback of the query over the old table: counts the row and copies
** it unchanged. A column that can not be read fails the copy (traced, error
** flag set) and the row is not copied. */
void EqcSueConvertRow(void *context) {
  TE_ENTRY_TRACE("EqcSueConvertRow");
  const auto *record = static_cast<const SueCallbackRecord *>(context);
  int32_t froId = 0;
  int32_t slotType = 0;
  int32_t slotPosition = 0;
  int32_t subrackFroId = 0;
  if (sueReadIntColumn(TE_UNIT, record, "theclientsuniqueid", &froId)) {
    countSlot(froId);
    if (sueReadIntColumn(TE_UNIT, record, "slottype", &slotType) &&
        sueReadIntColumn(TE_UNIT, record, "slotposition", &slotPosition) &&
        sueReadIntColumn(TE_UNIT, record, "subrackfroid", &subrackFroId)) {
      countSubrackSlot(subrackFroId);
      EqcNprSlotDataInsert(record->dbEnv, froId, slotType, slotPosition, subrackFroId);
    }
  }
  TE_RETURN_TRACE();
}

/* Copies every row of the old table and waits for the query and all its inserts. */
BOOL copySlots(DbClientEnvironment *dbEnv) {
  dbEnv->done = 0;
  dbEnv->statementBatch = 0;
  sueStartQuery<eqcSue>(dbEnv, "select * from EqcBdhSlotData", EqcSueConvertRow);
  if (EqcSue::synchronize(dbEnv)) return TRUE;
  TE_TRACE(TE_INFO, "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Conversion failed at copy table!");
  return FALSE;
}

/* ---- the slots a subrack of eight lacks ---- */

/* Adds the missing slots to one subrack, each insert awaited. FALSE when
** an insert failed; running out of slot FRO ids ends the subrack's slots
** (traced) and is no failure. */
BOOL fillSubrack(DbClientEnvironment *dbEnv, int32_t index) {
  const int32_t subrackFroId = SUBRACK_FRO_ID_BASE + index;
  TE_TRACEF(TE_INFO,
            "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Subrack[%d] froId:%d has %d slots! Adding %d slots!",
            static_cast<int>(index), static_cast<int>(subrackFroId), static_cast<int>(kShortSubrackSlots),
            static_cast<int>(kLastAddedPosition - kFirstAddedPosition + 1));
  for (int32_t position = kFirstAddedPosition; position <= kLastAddedPosition; position++) {
    const int32_t slotFroId = EqcSueAllocSlotFroId();
    if (slotFroId == 0) {
      TE_TRACEF(TE_ERROR,
                "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Unable to locate a free slotFroId. All %d seems to be "
                "used!",
                static_cast<int>(SLOT_COUNT));
      return TRUE;
    }
    EqcNprSlotDataInsert(dbEnv, slotFroId, kAddedSlotType, position, subrackFroId);
    if (!EqcSue::synchronize(dbEnv)) {
      TE_TRACE(TE_INFO, "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Conversion failed at slot insertion!");
      return FALSE;
    }
  }
  return TRUE;
}

BOOL addMissingSlots(DbClientEnvironment *dbEnv) {
  const uint32_t *subrackSlots = sueRunningScratch<SlotCounts>().subrackSlots;
  for (int32_t index = 0; index < SUBRACK_COUNT; index++)
    if (subrackSlots[index] == kShortSubrackSlots && !fillSubrack(dbEnv, index)) return FALSE;
  return TRUE;
}

/* The step after its checks (the new table absent, the old one present). */
BOOL convertSlots(SueStepContext &step) {
  if (!BlibSueCreateNewTable(step.dbEnv, kCreateNewTable, step.reason)) return FALSE;
  /* A failure fails the step, whose engine drops the half-made new table:
  ** it would pass for converted at the next run, and FINISH would then drop
  ** the old table with the slots still missing. */
  return copySlots(step.dbEnv) && addMissingSlots(step.dbEnv) ? TRUE : FALSE;
}

/* ---- layout and steps ---- */

/* Both tables; the new one is created by the statement above. */
constexpr auto kSlotData = sueColumns(sueInt("theclientsuniqueid"), sueInt("slottype"), sueInt("slotposition"),
                                      sueInt("subrackfroid"));
static_assert(kSlotData.size() == 4);

constexpr SueStepTexts kSlotTexts = {
    .sourceAbsent = "Target table 'EqcNprSlotData_1' and source table 'EqcBdhSlotData' not present in DB, "
                    "conversion not needed",
};

constexpr SueStepRow kSteps[] = {
    {.name = "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1", .style = SUE_OWN, .oldTable = "EqcBdhSlotData",
     .oldColumns = kSlotData, .newTable = "EqcNprSlotData_1", .newColumns = kSlotData,
     .flags = SUE_GUARD_NEW_TABLE | SUE_CHECK_OLD_TABLE, .texts = &kSlotTexts, .run = convertSlots,
     .before = EqcSueClearSlotTables, .after = sueEndScratch},
    {"Finish_EqcBdhSlotData", SUE_FINISH, "EqcBdhSlotData"},
};

}  // namespace

const SueFamily slotDataFamily = {"slot data", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1)
SUE_DEFINE_STEP(kSteps, Finish_EqcBdhSlotData)
