/*
** Control port table (see control_port_tables.h): the two layouts, the
** rules that carry each bearer's connection end point over into its new
** column, and the two steps.
**
** The new columns have other names than the old ones, so the copy cannot
** carry their values by name: the step's before routine reads the old table
** once more into a table of its own, which the rules read row by row while
** the library converts, and its after routine releases it.
*/
#include "control_port_tables.h"

#include <cstdio>

#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "LrsClControlPortResMgrC";

constexpr char kOldTable[] = "lrsclcontrolportresmgrc";
constexpr char kNewTable[] = "ncclcontrolportresmgrc";

/* The old table as the step read it is in the step's scratch record (its
** before routine reads it, its after routine, sueEndScratch, releases it). */

/* The bearer's old end point, when the old row holds one; the new column
** keeps -1 (no end point) otherwise. */
void copyEndPoint(const char *from, const char *to, BlibSueTable *table, int32_t row) {
  BlibSueCell *cell = BlibSueGetCell(table, to, row);
  const BlibSueCell *old = BlibSueGetCell(sueRunningScratch<SueTableScratch>().table, from, row);
  if (cell == nullptr || old == nullptr) {
    TE_TRACEF(TE_ERROR, "Failed to get %s value", cell == nullptr ? to : from);
  } else if (old->type != BLIB_SUE_NULL) {
    sueSetInt(cell, old->data.i_value);
  }
}

void modifyUnisal1(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyUnisal1");
  copyEndPoint("cepFroIdSb1", "unisaalCepFroId1", table, row);
  TE_RETURN_TRACE();
}

void modifyUnisal2(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyUnisal2");
  copyEndPoint("cepFroIdSb2", "unisaalCepFroId2", table, row);
  TE_RETURN_TRACE();
}

/* The step's before routine: reads the old table into its scratch record.
** Without that copy the rules would replace every end point by -1, so a
** failed read fails the step before anything is written, with the text the
** conversion itself gives a failed read. An absent table is no failure:
** there is nothing to convert. */
BOOL readLrsClControlTable(SueStepContext &step) {
  TE_TRACE(TE_INFO, "Read LrsCl Table");
  TE_ENTRY_TRACE("readLrsClControlTable");
  const SueStepRow *row = step.row;
  BlibSueTable *table =
      BlibSueCreateTable(row->oldTable, nullptr, 0, row->oldColumns.count, row->oldColumns.columns);
  uint32_t present = 0;
  if (table == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to create new lrcclcontrolportresmgrc table for reading to set band parameter");
  } else if (!BlibSueReadTable(table, &present, step.dbEnv, nullptr)) {
    TE_TRACE(TE_ERROR, "Failed to read lrsClControlTable Table");
    BlibSueDestroyTable(table);
  } else {
    if (present == 0) TE_TRACEF(TE_INFO, "Source table '%s' not present in DB, conversion not needed", row->oldTable);
    sueStartScratch<SueTableScratch>(step).table = table;
  }
  TE_RETURN_TRACE();
  if (step.scratch == nullptr) {
    if (step.reason != nullptr)
      sueSetReason(step.reason, std::string("Execution error: Data converison failure for database table ") +
                                    row->oldTable + " to " + row->newTable + ", Error reading database.");
    return FALSE;
  }
  TE_TRACE(TE_INFO, "Done");
  return TRUE;
}

constexpr auto kLrsClControlPortResMgrC =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("nbapEstSupervisionT"), sueInt("estRetryT"),
               sueInt("sb1Allocated"), sueInt("cepFroIdSb1"), sueInt("sb2Allocated"), sueInt("cepFroIdSb2"));
/* Each bearer's end point moves into a column of its own name; the
** transport gets an end point of its own, none at first. */
constexpr auto kNcClControlPortResMgrC =
    sueNextVersionOf(kLrsClControlPortResMgrC, sueReplace("cepFroIdSb1", sueInt("unisaalCepFroId1", -1, modifyUnisal1)),
                     sueReplace("cepFroIdSb2", sueInt("unisaalCepFroId2", -1, modifyUnisal2)),
                     sueAppend(sueInt("sctpFroId", -1)));

static_assert(kLrsClControlPortResMgrC.size() == 7 && kNcClControlPortResMgrC.size() == 8);

constexpr SueStepRow kSteps[] = {
    {.name = "Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC", .style = SUE_MODIFY, .oldTable = kOldTable,
     .oldColumns = kLrsClControlPortResMgrC, .newTable = kNewTable, .newColumns = kNcClControlPortResMgrC,
     .before = readLrsClControlTable, .after = sueEndScratch},
    {"Finish_LrsClControlPortResMgrC", SUE_FINISH, "lrsClControlPortResMgrC"},
};

}  // namespace

const SueFamily controlPortFamily = {"control port", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC)
SUE_DEFINE_STEP(kSteps, Finish_LrsClControlPortResMgrC)
