/*
** Cable tables (see cable_tables.h): the layouts of the three cable tables
** in both versions, the connector-id rules of the oil and the RF cables,
** and the steps as rows.
*/
#include "cable_tables.h"

#include <cstdint>

#include "cable_services.h"
#include "request_elements.h"
#include "row_cells.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

// Unit name under which this file reads row cells and traces failures to read them.
constexpr char TE_UNIT[] = "EcNprCableData";

// Text given to sueRowCell, for when a row's connector column cannot be read.
constexpr char kAConnectorMissing[] = "Failed to copy objectAconnectorId value";
constexpr char kBConnectorMissing[] = "Failed to copy objectBconnectorId value";

/* ---- oil cables: two connector ids renumbered ---- */

void renumberConnector(BlibSueTable *table, int32_t row, const char *column, const char *missing, int32_t from,
                       int32_t to, const char *changed) {
  // Only a cell holding exactly `from` changes. For an oil cable's A side, 46 becomes 86, while 45
  // or an already renumbered 86 stays as it is. A cell that cannot be read leaves the row
  // unchanged.
  BlibSueCell *cell = sueRowCell(TE_UNIT, table, column, row, missing);
  if (cell == nullptr || cell->data.i_value != from) return;
  sueSetInt(cell, to);
  TE_TRACEF(TE_DETAIL5, changed, static_cast<unsigned>(to));
}

// Set rule on objectaconnectorid of the oil cable copy. It ignores the cell it is handed and reads
// the column of the row itself.
void oilModifyObjectAConnectorId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifyObjectAConnectorId");
  renumberConnector(table, row, "objectaconnectorid", kAConnectorMissing, 46, 86,
                    "Oilcable got new objectAConnectorId %u");
  TE_RETURN_TRACE();
}

// Same rule for the B side: connector 42 becomes 88, any other value is kept.
void oilModifyObjectBConnectorId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifyObjectBConnectorId");
  renumberConnector(table, row, "objectbconnectorid", kBConnectorMissing, 42, 88,
                    "Oilcable got new objectBConnectorId %u");
  TE_RETURN_TRACE();
}

/* ---- RF cables: connector ids from SET_CABLE_DATA ---- */

/* Words of a SET_CABLE_DATA element. */
enum CableWord : size_t { CABLE_FRO_ID, A_CONNECTOR_ID, B_CONNECTOR_ID, CABLE_WORDS };

/* The first element naming the cable gives the connector id; a cable that
** no element names keeps its old one. */
void setConnectorFromRequest(BlibSueTable *table, int32_t row, const char *column, const char *missing,
                             CableWord word, const char *changed) {
  // The row's FRO id is the key into the request. If it cannot be read, the connector keeps its
  // old value.
  int32_t froId = 0;
  if (!sueReadRowInt(TE_UNIT, table, "theclientsuniqueid", row, "Failed to copy froid value", &froId)) return;
  BlibSueCell *cell = sueRowCell(TE_UNIT, table, column, row, missing);
  if (cell == nullptr) return;
  // Each request element has CABLE_WORDS words, and the search matches its CABLE_FRO_ID word
  // against the row's FRO id. For example, the element {17, 5, 6} gives cable 17 A connector 5 and
  // B connector 6.
  const int32_t *element = sueFindElement(CABLE_WORDS, CABLE_FRO_ID, froId);
  if (element == nullptr) return;
  sueSetInt(cell, element[word]);
  TE_TRACEF(TE_DETAIL5, changed, static_cast<unsigned>(froId), static_cast<unsigned>(element[word]));
}

// Set rule on objectaconnectorid of the RF cable copy. Its value is word A_CONNECTOR_ID of the
// matching SET_CABLE_DATA element.
void rfModifyObjectAConnectorId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifyObjectAConnectorId");
  setConnectorFromRequest(table, row, "objectaconnectorid", kAConnectorMissing, A_CONNECTOR_ID,
                          "RfCable froid %u got new objectAConnectorId %u");
  TE_RETURN_TRACE();
}

// Set rule on objectbconnectorid, taking word B_CONNECTOR_ID of the matching element.
void rfModifyObjectBConnectorId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifyObjectBConnectorId");
  setConnectorFromRequest(table, row, "objectbconnectorid", kBConnectorMissing, B_CONNECTOR_ID,
                          "RfCable froid %u got new objectBConnectorId %u");
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

#define CABLE_COLUMNS_4(prefix) \
  sueInt(prefix "1", -1), sueInt(prefix "2", -1), sueInt(prefix "3", -1), sueInt(prefix "4", -1)
// Fifteen integer columns named prefix1 ... prefix15, each with default -1. CABLE_COLUMNS_4 gives
// the first four of them.
#define CABLE_COLUMNS_15(prefix)                                                                       \
  CABLE_COLUMNS_4(prefix), sueInt(prefix "5", -1), sueInt(prefix "6", -1), sueInt(prefix "7", -1),     \
      sueInt(prefix "8", -1), sueInt(prefix "9", -1), sueInt(prefix "10", -1), sueInt(prefix "11", -1), \
      sueInt(prefix "12", -1), sueInt(prefix "13", -1), sueInt(prefix "14", -1), sueInt(prefix "15", -1)

// One id column, four reference and connector columns, and four groups of 15: 5 + 60 = 65 columns.
constexpr auto kEqcNprAntFeedCableData_5 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("objectAFroId", -1), sueInt("objectAConnectorId", -1),
    sueInt("antennaBranchRef", -1), sueInt("abConnectorId", -1), CABLE_COLUMNS_15("dlAttenuation"),
    CABLE_COLUMNS_15("ulAttenuation"), CABLE_COLUMNS_15("electricalDlDelay"), CABLE_COLUMNS_15("electricalUlDelay"));
// The new version keeps all 65 columns and appends four groups of 4 per-frequency-range columns:
// 65 + 16 = 81.
constexpr auto kEcNprAntFeedCableData_1 = sueNextVersionOf(
    kEqcNprAntFeedCableData_5,
    sueAppend(CABLE_COLUMNS_4("dlAttenuationPerFqRange"), CABLE_COLUMNS_4("ulAttenuationPerFqRange"),
              CABLE_COLUMNS_4("electricalDlDelayPerFqRange"), CABLE_COLUMNS_4("electricalUlDelayPerFqRange")));

constexpr auto kEqcNprOilCableData_2 =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("objectainstanceid"), sueInt("objectaconnectorid"),
               sueInt("objectbinstanceid"), sueInt("objectbconnectorid"));
// The oil cable layout keeps its five columns. Only the two connector rules are added, and they
// renumber connectors while rows are copied.
constexpr auto kEcNprOilCableData_1 =
    sueNextVersionOf(kEqcNprOilCableData_2, sueSetRule(oilModifyObjectAConnectorId, "objectaconnectorid"),
                     sueSetRule(oilModifyObjectBConnectorId, "objectbconnectorid"));

constexpr auto kEqcNprRfCableData_2 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("dlattenuation"), sueInt("ulattenuation"), sueInt("electricaldldelay"),
    sueInt("electricaluldelay"), sueInt("objectainstanceid"), sueInt("objectaconnectorid"),
    sueInt("objectbinstanceid"), sueInt("objectbconnectorid"));
// The RF layout also keeps its nine columns. Its rules fill the connectors from the request's
// elements instead of renumbering them.
constexpr auto kEcNprRfCableData_1 =
    sueNextVersionOf(kEqcNprRfCableData_2, sueSetRule(rfModifyObjectAConnectorId, "objectaconnectorid"),
                     sueSetRule(rfModifyObjectBConnectorId, "objectbconnectorid"));

// Column counts are checked at compile time, so a change to a column macro that alters a layout's
// width stops the build here.
static_assert(kEqcNprAntFeedCableData_5.size() == 65 && kEcNprAntFeedCableData_1.size() == 81);
static_assert(kEqcNprOilCableData_2.size() == 5 && kEcNprOilCableData_1.size() == 5);
static_assert(kEqcNprRfCableData_2.size() == 9 && kEcNprRfCableData_1.size() == 9);

/* ---- steps ---- */

/* The repair's work (cable_services.h), through a routine of this unit so
** that the row's check sees its address at compile time in every build. */
BOOL repairFeederConnectors(SueStepContext &step) { return ecRepairFeederConnectors(step); }

// The feeder source table is absent in two cases: when the feeder copy step runs and when
// ecModifyCable runs. Both rows share this text for it.
constexpr SueStepTexts kAntFeed5Absent = {
    .sourceAbsent = "Source table 'EqcNprAntFeedCableData_5' not present in DB, conversion not needed"};

// The row of ecModifyCable checks the old feeder table (SUE_CHECK_OLD_TABLE), so its work runs
// only once that table has been found. The three Finish rows name the old tables.
constexpr SueStepRow kSteps[] = {
    /* Integer-only copy written with 4096-byte statements: 81 columns a row. */
    {.name = "EcConvert_EqcNprAntFeedCableData_5_to_EcNprAntFeedCableData_1", .style = SUE_MODIFY_INT_BIG,
     .oldTable = "eqcnprantfeedcabledata_5", .oldColumns = kEqcNprAntFeedCableData_5,
     .newTable = "ecnprantfeedcabledata_1", .newColumns = kEcNprAntFeedCableData_1,
     .entry = "Convert_eqcnprantfeedcabledata_5_to_ecnprantfeedcabledata_1", .flags = SUE_CHECK_OLD_TABLE,
     .texts = &kAntFeed5Absent},
    {"EcConvert_EqcNprOilCableData_2_to_EcNprOilCableData_1", SUE_MODIFY, "eqcnproilcabledata_2",
     kEqcNprOilCableData_2, "ecnproilcabledata_1", kEcNprOilCableData_1},
    {"EcConvert_EqcNprRfCableData_2_to_EcNprRfCableData_1", SUE_MODIFY, "eqcnprrfcabledata_2", kEqcNprRfCableData_2,
     "ecnprrfcabledata_1", kEcNprRfCableData_1},
    /* Written out with its own statements on the feeder cable table as it is. */
    {.name = "ecModifyCable", .style = SUE_OWN, .oldTable = "EqcNprAntFeedCableData_5",
     .oldColumns = kEqcNprAntFeedCableData_5, .flags = SUE_CHECK_OLD_TABLE, .texts = &kAntFeed5Absent,
     .run = repairFeederConnectors},
    {"Finish_EqcNprAntFeedCableData_5", SUE_FINISH, "eqcnprantfeedcabledata_5"},
    {"Finish_EqcNprOilCableData_2", SUE_FINISH, "eqcnproilcabledata_2"},
    {"Finish_EqcNprRfCableData_2", SUE_FINISH, "eqcnprrfcabledata_2"},
};

}  // namespace

// The row count is taken from the array, so a row added to kSteps is counted without further
// change.
const SueFamily cableFamily = {"cable", kSteps, sizeof kSteps / sizeof kSteps[0]};

// Each macro defines, from the row of that name, the entry routine declared in cable_tables.h.
// Only the RF cable step uses the request form, whose routine takes the SET_CABLE_DATA element
// list.
SUE_DEFINE_STEP(kSteps, EcConvert_EqcNprAntFeedCableData_5_to_EcNprAntFeedCableData_1)
SUE_DEFINE_STEP(kSteps, EcConvert_EqcNprOilCableData_2_to_EcNprOilCableData_1)
SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EqcNprRfCableData_2_to_EcNprRfCableData_1)
SUE_DEFINE_STEP(kSteps, ecModifyCable)
SUE_DEFINE_STEP(kSteps, Finish_EqcNprAntFeedCableData_5)
SUE_DEFINE_STEP(kSteps, Finish_EqcNprOilCableData_2)
SUE_DEFINE_STEP(kSteps, Finish_EqcNprRfCableData_2)
