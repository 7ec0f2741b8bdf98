/*
** HS cell parameter tables (see hs_cell_parameter_tables.h): the value
** rules (the dynamic code allocation switch that becomes a feature state,
** the re-keying of a row from its cell carrier to its cell), the layouts of
** the versions, and the steps as rows.
*/
#include "hs_cell_parameter_tables.h"

#include <cstdint>

#include "sue_common.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "ChcRrhHsCellParamData";

/* ---- value rules ---- */

/* The switch of dynamic HS-PDSCH code addition, copied just before it in
** the same row, becomes the feature state of dynamic code allocation. A
** cell that cannot be found leaves the feature state at its default 0. */
void modifyFeatureStateHsdpaDynamicCodeAllocation(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyFeatureStateHsdpaDynamicCodeAllocation");
  const BlibSueCell *codeAddition = BlibSueGetCell(table, "dynamicHsPdschCodeAdditionOn", row);
  BlibSueCell *featureState = BlibSueGetCell(table, "featureStateHsdpaDynamicCodeAllocation", row);
  if (codeAddition == nullptr)
    TE_TRACE(TE_ERROR, "Failed to read dynamicHsPdschCodeAdditionOn");
  else if (featureState == nullptr)
    TE_TRACE(TE_ERROR, "Failed to read featureStateHsdpaDynamicCodeAllocation");
  else
    featureState->data.i_value = codeAddition->data.i_value;
  TE_RETURN_TRACE();
}

/* A lookup of the cell that a cell table gives a cell-carrier identifier:
** TRUE and *cellFroId set when a row matched. */
using CellLookup = BOOL (*)(DbClientEnvironment *dbEnv, int32_t cellCarrierFroId, int32_t *cellFroId, char *reason);

/* The lookup of the last re-keying link, on the cell table's later
** version; the in-memory copy starts with room for 24 cells. */
BOOL GetCellFroIdWithCellCarrierFroIdByReadingScccemdbid3(DbClientEnvironment *dbEnv, int32_t cellCarrierFroId,
                                                          int32_t *cellFroId, char *reason) {
  TE_ENTRY_TRACE("GetCellFroIdWithCellCarrierFroIdByReadingScccemdbid3");
  TE_LEAVE(sueCellFroIdOfCarrier("scccemdbid_3", 24, dbEnv, cellCarrierFroId, cellFroId, reason));
}

/* The row's key, a cell-carrier identifier, becomes the identifier of its
** cell, as the lookup's cell table gives it; a carrier without a cell (or
** no cell table) leaves the key as it is. A lookup that could not read the
** cell table (a database fault) leaves the error flag set, so that the
** table is not written and the step fails (modifyRekeyed): its rows would
** otherwise keep identifiers of the wrong kind for good. */
template <CellLookup lookup>
void modifyTheClientsUniqueId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("Read theclientsuniqueid");
  BlibSueCell *cell = BlibSueGetCell(table, "theclientsuniqueid", row);
  if (cell == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to copy value");
    TE_RETURN_TRACE();
    return;
  }
  SueStepContext *step = sueRunningStep();
  const int32_t cellCarrierFroId = cell->data.i_value;
  int32_t cellFroId = -1;
  if (lookup(step->dbEnv, cellCarrierFroId, &cellFroId, step->reason)) {
    TE_TRACEF(TE_INFO, "Get cellFroId: %d with cellCarrierFroId: %d", static_cast<int>(cellFroId),
              static_cast<int>(cellCarrierFroId));
  } else {
    TE_TRACEF(TE_INFO, "Failed to get cellFroId with cellCarrierFroId. All values keep unchanged in table %s",
              table->name);
  }
  if (cellFroId != -1) cell->data.i_value = cellFroId;
  TE_RETURN_TRACE();
}

/* The first two re-keying links read scccemdbid_3_tmp, the last one
** scccemdbid_3. */
constexpr BlibSueCellRule rekeyByCellTable = modifyTheClientsUniqueId<GetCellFroIdWithCellCarrierFroId>;
constexpr BlibSueCellRule rekeyByLaterCellTable =
    modifyTheClientsUniqueId<GetCellFroIdWithCellCarrierFroIdByReadingScccemdbid3>;

/* ---- layouts ---- */

constexpr auto kEqcRrhHsdpaCellParamData_1 =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("dynamicHsPdschCodeAdditionOn"), sueInt("maxNumHsPdschCodes", 5),
               sueInt("maxNumHsdpaUsers", 16));
constexpr auto kChcRrhHsCellParamData_1 =
    sueNextVersionOf(kEqcRrhHsdpaCellParamData_1, sueAppend(sueInt("maxNumEulUsers", 4)));
/* The switch and its feature state side by side, so that the rule can
** carry the one into the other; the next layout drops the switch. */
constexpr auto kChcRrhHsCellParamData_2_tmp = sueNextVersionOf(
    kChcRrhHsCellParamData_1,
    sueInsertAfter("dynamicHsPdschCodeAdditionOn", sueInt("featureStateHsdpaDynamicCodeAllocation", 0,
                                                          modifyFeatureStateHsdpaDynamicCodeAllocation)));
constexpr auto kChcRrhHsCellParamData_2 =
    sueNextVersionOf(kChcRrhHsCellParamData_2_tmp, sueRemove("dynamicHsPdschCodeAdditionOn"));
constexpr auto kChcRrhHsCellParamData_3 =
    sueNextVersionOf(kChcRrhHsCellParamData_2, sueAppend(sueInt("featureStateHsdpaMc")));
constexpr auto kChcRrhHsCellParamData_4 = sueNextVersionOf(
    kChcRrhHsCellParamData_3,
    sueAppend(sueInt("featureStateHsFach"), sueInt("featureStateHsdpaDbMc"), sueInt("featureStateHsdpaMcMimo")));
constexpr auto kChcRrhHsCellParamData_5 =
    sueNextVersionOf(kChcRrhHsCellParamData_4, sueAppend(sueInt("featureStateDchEulLoadBalancing")));
constexpr auto kChcRrhHsCellParamData_6 =
    sueNextVersionOf(kChcRrhHsCellParamData_5, sueAppend(sueInt("featureStateEnhUeDrx")));
constexpr auto kChcRrhHsCellParamData_7 = sueNextVersionOf(
    kChcRrhHsCellParamData_6, sueAppend(sueInt("featureStateImprovedLayer2"), sueInt("featureStateEulTdScheduling")));
constexpr auto kChcRrhHsCellParamData_8 = sueNextVersionOf(
    kChcRrhHsCellParamData_7, sueAppend(sueInt("featureStateEulDynRot"), sueInt("featureState4wayRxDiversity")));
constexpr auto kChcRrhHsCellParamData_9 =
    sueNextVersionOf(kChcRrhHsCellParamData_8, sueAppend(sueInt("featureStateEulFach")));
constexpr auto kChcRrhHsCellParamData_10 =
    sueNextVersionOf(kChcRrhHsCellParamData_9, sueAppend(sueInt("featureStateEulMc")));
/* Keyed by cell. */
constexpr auto kChcRrhHsCellParamData_11 =
    sueNextVersionOf(kChcRrhHsCellParamData_10, sueSetRule(rekeyByCellTable, "theclientsuniqueid"));
/* Re-keyed once more: rows whose carrier had no cell before may have one now. */
constexpr auto kChcRrhHsCellParamData_12 =
    sueNextVersionOf(kChcRrhHsCellParamData_11, sueAppend(sueInt("featureStateHsOlpc")),
                     sueSetRule(rekeyByCellTable, "theclientsuniqueid"));
constexpr auto kChcRrhHsCellParamData_13 =
    sueNextVersionOf(kChcRrhHsCellParamData_12, sueAppend(sueInt("featureStateHsDps")));
constexpr auto kChcRrhHsCellParamData_14 =
    sueNextVersionOf(kChcRrhHsCellParamData_13, sueAppend(sueInt("featureStateNbir")));
/* A version of the other branch: the columns of version 12. No step of
** this family writes it. */
constexpr auto kChcRrhHsCellParamData_15 = sueNextVersionOf(kChcRrhHsCellParamData_12);
/* The columns of version 14, re-keyed by the later cell table on the way
** from version 14; from version 15 the two columns it lacks take their
** defaults and the keys stay. */
constexpr auto kChcRrhHsCellParamData_16 =
    sueNextVersionOf(kChcRrhHsCellParamData_14, sueSetRule(rekeyByLaterCellTable, "theclientsuniqueid"));
constexpr auto kChcRrhHsCellParamData_16_from_15 = sueNextVersionOf(kChcRrhHsCellParamData_14);

static_assert(kEqcRrhHsdpaCellParamData_1.size() == 4 && kChcRrhHsCellParamData_1.size() == 5);
static_assert(kChcRrhHsCellParamData_2_tmp.size() == 6 && kChcRrhHsCellParamData_2.size() == 5);
static_assert(kChcRrhHsCellParamData_3.size() == 6 && kChcRrhHsCellParamData_4.size() == 9);
static_assert(kChcRrhHsCellParamData_5.size() == 10 && kChcRrhHsCellParamData_6.size() == 11);
static_assert(kChcRrhHsCellParamData_7.size() == 13 && kChcRrhHsCellParamData_8.size() == 15);
static_assert(kChcRrhHsCellParamData_9.size() == 16 && kChcRrhHsCellParamData_10.size() == 17);
static_assert(kChcRrhHsCellParamData_11.size() == 17 && kChcRrhHsCellParamData_12.size() == 18);
static_assert(kChcRrhHsCellParamData_13.size() == 19 && kChcRrhHsCellParamData_14.size() == 20);
static_assert(kChcRrhHsCellParamData_15.size() == 18 && kChcRrhHsCellParamData_16.size() == 20 &&
              kChcRrhHsCellParamData_16_from_15.size() == 20);

/* ---- the routines of the steps that do more than one library call ---- */

BOOL modify(const SueStepRow *row, SueStepContext &step) {
  return BlibSueModifyTable(row->oldTable, row->oldColumns.columns, row->oldColumns.count, row->newTable,
                            row->newColumns.columns, row->newColumns.count, step.dbEnv, step.reason);
}

/* A re-keying link: the library call, whose write a cell table that could
** not be read has stopped; the step then says so, as every re-keying step
** does. */
BOOL modifyRekeyed(SueStepContext &step) {
  if (modify(step.row, step)) return TRUE;
  sueCellTableWasRead(step, step.row->newTable);
  return FALSE;
}

/* The second half of the link to version 2 (the row of that name). */
BOOL convertTmpToVersion2(SueStepContext &step);

/* Version 1 is converted into the intermediate table, which the second
** half then converts into version 2; the intermediate table stays until
** FINISH. */
BOOL convertThroughTmp(SueStepContext &step) {
  if (!modify(step.row, step)) return FALSE;
  return convertTmpToVersion2(step);
}

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {"Convert_EqcRrhHsdpaCellParamData_1_to_ChcRrhHsCellParamData_1", SUE_MODIFY, "EqcRrhHsdpaCellParamData_1",
     kEqcRrhHsdpaCellParamData_1, "ChcRrhHsCellParamData_1", kChcRrhHsCellParamData_1},
    {.name = "Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2", .style = SUE_OWN,
     .oldTable = "ChcRrhHsCellParamData_1", .oldColumns = kChcRrhHsCellParamData_1,
     .newTable = "ChcRrhHsCellParamData_2_tmp", .newColumns = kChcRrhHsCellParamData_2_tmp, .run = convertThroughTmp},
    /* The second half of the link to version 2: the step above runs it
    ** after the intermediate table was written; no list calls it. */
    {"Convert_ChcRrhHsCellParamData_2_tmp_to_ChcRrhHsCellParamData_2", SUE_MODIFY, "ChcRrhHsCellParamData_2_tmp",
     kChcRrhHsCellParamData_2_tmp, "ChcRrhHsCellParamData_2", kChcRrhHsCellParamData_2},
    {"Convert_ChcRrhHsCellParamData_2_to_ChcRrhHsCellParamData_3", SUE_MODIFY, "ChcRrhHsCellParamData_2",
     kChcRrhHsCellParamData_2, "ChcRrhHsCellParamData_3", kChcRrhHsCellParamData_3},
    {"Convert_ChcRrhHsCellParamData_3_to_ChcRrhHsCellParamData_4", SUE_MODIFY, "ChcRrhHsCellParamData_3",
     kChcRrhHsCellParamData_3, "ChcRrhHsCellParamData_4", kChcRrhHsCellParamData_4},
    {"Convert_ChcRrhHsCellParamData_4_to_ChcRrhHsCellParamData_5", SUE_MODIFY, "ChcRrhHsCellParamData_4",
     kChcRrhHsCellParamData_4, "ChcRrhHsCellParamData_5", kChcRrhHsCellParamData_5},
    {"Convert_ChcRrhHsCellParamData_5_to_ChcRrhHsCellParamData_6", SUE_MODIFY, "ChcRrhHsCellParamData_5",
     kChcRrhHsCellParamData_5, "ChcRrhHsCellParamData_6", kChcRrhHsCellParamData_6},
    {"Convert_ChcRrhHsCellParamData_6_to_ChcRrhHsCellParamData_7", SUE_MODIFY, "ChcRrhHsCellParamData_6",
     kChcRrhHsCellParamData_6, "ChcRrhHsCellParamData_7", kChcRrhHsCellParamData_7},
    {"Convert_ChcRrhHsCellParamData_7_to_ChcRrhHsCellParamData_8", SUE_MODIFY, "ChcRrhHsCellParamData_7",
     kChcRrhHsCellParamData_7, "ChcRrhHsCellParamData_8", kChcRrhHsCellParamData_8},
    {"Convert_ChcRrhHsCellParamData_8_to_ChcRrhHsCellParamData_9", SUE_MODIFY, "ChcRrhHsCellParamData_8",
     kChcRrhHsCellParamData_8, "ChcRrhHsCellParamData_9", kChcRrhHsCellParamData_9},
    {"Convert_ChcRrhHsCellParamData_9_to_ChcRrhHsCellParamData_10", SUE_MODIFY, "ChcRrhHsCellParamData_9",
     kChcRrhHsCellParamData_9, "ChcRrhHsCellParamData_10", kChcRrhHsCellParamData_10},
    {.name = "Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11", .style = SUE_OWN,
     .oldTable = "ChcRrhHsCellParamData_10", .oldColumns = kChcRrhHsCellParamData_10,
     .newTable = "ChcRrhHsCellParamData_11", .newColumns = kChcRrhHsCellParamData_11, .run = modifyRekeyed,
     .before = sueStartCellLookup, .after = sueEndScratch},
    {.name = "Convert_ChcRrhHsCellParamData_11_to_ChcRrhHsCellParamData_12", .style = SUE_OWN,
     .oldTable = "ChcRrhHsCellParamData_11", .oldColumns = kChcRrhHsCellParamData_11,
     .newTable = "ChcRrhHsCellParamData_12", .newColumns = kChcRrhHsCellParamData_12, .run = modifyRekeyed,
     .before = sueStartCellLookup, .after = sueEndScratch},
    {"Convert_ChcRrhHsCellParamData_12_to_ChcRrhHsCellParamData_13", SUE_MODIFY, "ChcRrhHsCellParamData_12",
     kChcRrhHsCellParamData_12, "ChcRrhHsCellParamData_13", kChcRrhHsCellParamData_13},
    {"Convert_ChcRrhHsCellParamData_13_to_ChcRrhHsCellParamData_14", SUE_MODIFY, "ChcRrhHsCellParamData_13",
     kChcRrhHsCellParamData_13, "ChcRrhHsCellParamData_14", kChcRrhHsCellParamData_14},
    {.name = "Convert_ChcRrhHsCellParamData_14_to_ChcRrhHsCellParamData_16", .style = SUE_OWN,
     .oldTable = "ChcRrhHsCellParamData_14", .oldColumns = kChcRrhHsCellParamData_14,
     .newTable = "ChcRrhHsCellParamData_16", .newColumns = kChcRrhHsCellParamData_16, .run = modifyRekeyed,
     .before = sueStartCellLookup, .after = sueEndScratch},
    {"Convert_ChcRrhHsCellParamData_15_to_ChcRrhHsCellParamData_16", SUE_MODIFY, "ChcRrhHsCellParamData_15",
     kChcRrhHsCellParamData_15, "ChcRrhHsCellParamData_16", kChcRrhHsCellParamData_16_from_15},

    {"Finish_EqcRrhHsdpaCellParamData_1", SUE_FINISH, "EqcRrhHsdpaCellParamData_1"},
    /* Version 1 goes first, then the intermediate table; when the drop of
    ** version 1 fails the intermediate table stays. */
    {.name = "Finish_ChcRrhHsCellParamData_1", .style = SUE_FINISH, .oldTable = "ChcRrhHsCellParamData_2_tmp",
     .alsoDrops = "ChcRrhHsCellParamData_1"},
    {"Finish_ChcRrhHsCellParamData_2", SUE_FINISH, "ChcRrhHsCellParamData_2"},
    {"Finish_ChcRrhHsCellParamData_3", SUE_FINISH, "ChcRrhHsCellParamData_3"},
    {"Finish_ChcRrhHsCellParamData_4", SUE_FINISH, "ChcRrhHsCellParamData_4"},
    {"Finish_ChcRrhHsCellParamData_5", SUE_FINISH, "ChcRrhHsCellParamData_5"},
    {"Finish_ChcRrhHsCellParamData_6", SUE_FINISH, "ChcRrhHsCellParamData_6"},
    {"Finish_ChcRrhHsCellParamData_7", SUE_FINISH, "ChcRrhHsCellParamData_7"},
    {"Finish_ChcRrhHsCellParamData_8", SUE_FINISH, "ChcRrhHsCellParamData_8"},
    {"Finish_ChcRrhHsCellParamData_9", SUE_FINISH, "ChcRrhHsCellParamData_9"},
    {"Finish_ChcRrhHsCellParamData_10", SUE_FINISH, "ChcRrhHsCellParamData_10"},
    {"Finish_ChcRrhHsCellParamData_11", SUE_FINISH, "ChcRrhHsCellParamData_11"},
    {"Finish_ChcRrhHsCellParamData_12", SUE_FINISH, "ChcRrhHsCellParamData_12"},
    {"Finish_ChcRrhHsCellParamData_13", SUE_FINISH, "ChcRrhHsCellParamData_13"},
    {"Finish_ChcRrhHsCellParamData_14", SUE_FINISH, "ChcRrhHsCellParamData_14"},
    {"Finish_ChcRrhHsCellParamData_15", SUE_FINISH, "ChcRrhHsCellParamData_15"},
};

BOOL convertTmpToVersion2(SueStepContext &step) {
  constexpr const SueStepRow *secondHalf =
      sueRowOf(kSteps, "Convert_ChcRrhHsCellParamData_2_tmp_to_ChcRrhHsCellParamData_2");
  return modify(secondHalf, step);
}

}  // namespace

const SueFamily hsCellParameterFamily = {"HS cell parameter", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, Convert_EqcRrhHsdpaCellParamData_1_to_ChcRrhHsCellParamData_1)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_2_to_ChcRrhHsCellParamData_3)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_3_to_ChcRrhHsCellParamData_4)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_4_to_ChcRrhHsCellParamData_5)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_5_to_ChcRrhHsCellParamData_6)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_6_to_ChcRrhHsCellParamData_7)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_7_to_ChcRrhHsCellParamData_8)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_8_to_ChcRrhHsCellParamData_9)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_9_to_ChcRrhHsCellParamData_10)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_11_to_ChcRrhHsCellParamData_12)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_12_to_ChcRrhHsCellParamData_13)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_13_to_ChcRrhHsCellParamData_14)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_14_to_ChcRrhHsCellParamData_16)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsCellParamData_15_to_ChcRrhHsCellParamData_16)
SUE_DEFINE_STEP(kSteps, Finish_EqcRrhHsdpaCellParamData_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_2)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_3)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_4)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_5)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_6)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_7)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_8)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_9)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_10)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_11)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_12)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_13)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_14)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsCellParamData_15)
