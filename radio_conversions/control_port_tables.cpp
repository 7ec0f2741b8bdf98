/*
** Control port table (see control_port_tables.h): the two layouts, the
** rules that carry each bearer's connection end point over into its new
** column, and the two steps.
**
** The new columns have other names than the old ones, so the copy cannot
** carry their values by name: the step reads the old table once more into
** a table of its own, which the rules read row by row while the library
** converts. The table lives exactly as long as the step.
*/
#include "control_port_tables.h"

#include <cstdio>

#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC";

constexpr char kOldTable[] = "lrsclcontrolportresmgrc";
constexpr char kNewTable[] = "ncclcontrolportresmgrc";
constexpr size_t kReasonSize = 256; /* a step's reason holds 255 characters */

/* The old table as the step read it; null outside the step. */
BlibSueTable *lrsClControlTable = nullptr;

/* The bearer's old end point, when the old row holds one; the new column
** keeps -1 (no end point) otherwise. */
void copyEndPoint(const char *from, const char *to, BlibSueTable *table, int32_t row) {
  BlibSueCell *cell = BlibSueGetCell(table, to, row);
  const BlibSueCell *old = lrsClControlTable != nullptr ? BlibSueGetCell(lrsClControlTable, from, row) : nullptr;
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

constexpr auto kLrsClControlPortResMgrC =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("nbapEstSupervisionT"), sueInt("estRetryT"),
               sueInt("sb1Allocated"), sueInt("cepFroIdSb1"), sueInt("sb2Allocated"), sueInt("cepFroIdSb2"));
/* Each bearer's end point moves into a column of its own name; the
** transport gets an end point of its own, none at first. */
constexpr auto kNcClControlPortResMgrC = sueAppend(
    sueReplace(sueReplace(kLrsClControlPortResMgrC, "cepFroIdSb1", sueInt("unisaalCepFroId1", -1, modifyUnisal1)),
               "cepFroIdSb2", sueInt("unisaalCepFroId2", -1, modifyUnisal2)),
    sueInt("sctpFroId", -1));

static_assert(kLrsClControlPortResMgrC.size() == 7 && kNcClControlPortResMgrC.size() == 8);

constexpr SueStepRow kSteps[] = {
    {"Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC", SUE_MODIFY, kOldTable, kLrsClControlPortResMgrC,
     kNewTable, kNcClControlPortResMgrC},
    {"Finish_LrsClControlPortResMgrC", SUE_FINISH, "lrsClControlPortResMgrC"},
};

/* Reads the old table into lrsClControlTable. FALSE when it could not be
** read; an absent table is no failure (there is nothing to convert). */
BOOL readLrsClControlTable(DbClientEnvironment *dbEnv) {
  TE_ENTRY_TRACE("readLrsClControlTable");
  BlibSueTable *table = BlibSueCreateTable(kOldTable, nullptr, 0, static_cast<int32_t>(kLrsClControlPortResMgrC.size()),
                                           kLrsClControlPortResMgrC.data());
  BOOL result = FALSE;
  uint32_t present = 0;
  if (table == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to create new lrcclcontrolportresmgrc table for reading to set band parameter");
  } else if (!BlibSueReadTable(table, &present, dbEnv, nullptr)) {
    TE_TRACE(TE_ERROR, "Failed to read lrsClControlTable Table");
  } else {
    if (present == 0) TE_TRACEF(TE_INFO, "Source table '%s' not present in DB, conversion not needed", kOldTable);
    lrsClControlTable = table;
    table = nullptr;
    result = TRUE;
  }
  if (table != nullptr) BlibSueDestroyTable(table);
  TE_RETURN_TRACE();
  return result;
}

}  // namespace

const SueFamily controlPortFamily = {"control port", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, Finish_LrsClControlPortResMgrC)

/* Without its own copy of the old table the rules would replace every end
** point by -1, so a failed read fails the step before anything is written,
** with the text the conversion itself gives a failed read. */
BOOL Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC(DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC");
  constexpr const SueStepRow *step = sueRowOf(kSteps, "Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC");
  TE_TRACE(TE_INFO, "Read LrsCl Table");
  BOOL result = readLrsClControlTable(dbEnv);
  if (!result) {
    if (reason != nullptr)
      snprintf(reason, kReasonSize,
               "Execution error: Data converison failure for database table %s to %s, Error reading database.",
               step->oldTable, step->newTable);
  } else {
    TE_TRACE(TE_INFO, "Done");
    result = BlibSueModifyTable(step->oldTable, step->oldColumns.columns, step->oldColumns.count, step->newTable,
                                step->newColumns.columns, step->newColumns.count, dbEnv, reason);
  }
  if (lrsClControlTable != nullptr) BlibSueDestroyTable(lrsClControlTable);
  lrsClControlTable = nullptr;
  TE_RETURN_TRACE();
  return result;
}
