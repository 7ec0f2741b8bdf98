/*
** Auxiliary plug-in unit tables (see aux_piu_tables.h): the layouts of
** every version of the AUX PIU and PIU management tables, the value rules
** (the hub position, the KWTR type of the listed units, the Vkp unit's
** additional info, the sector antenna a unit serves), the unit's side of
** the sector antenna lookup (sector_antenna_lookup.h), the cabinet clean-up
** statements, and the steps as rows.
*/
#include "aux_piu_tables.h"

#include <cstdio>

#include "request_elements.h"
#include "row_cells.h"
#include "sector_antenna_lookup.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "EcXpuAuxPiuData";

void setText(BlibSueCell *cell, const char *text) {
  cell->type = BLIB_SUE_STRING;
  snprintf(cell->data.s_value, sizeof cell->data.s_value, "%s", text);
}

/* ---- value rules ---- */

/* The hub position letter of a hub unit; 49166 units take theirs from
** their HDLC address. */
const char *hubPositionOf(BlibSueTable *table, int32_t row, int32_t type) {
  switch (type) {
    case 49167:
      return "A";
    case 49168:
      return "B";
    case 49165:
      return "J";
    case 49166:
      break;
    default:
      return "NA";
  }
  int32_t address = 0;
  if (!sueReadRowInt(TE_UNIT, table, "hdlcaddress", row, "Failed to get auxPiuType value", &address)) return "NA";
  switch (address) {
    case 48:
      return "E";
    case 49:
      return "D";
    case 51:
      return "G";
    case 52:
      return "F";
    default:
      TE_TRACE(TE_ERROR, "hdlcAddress out of range");
      return "NA";
  }
}

/* EqcNehAuxPiuData_7 -> EcNehAuxPiuData_8: the new hub position. */
void modifyHubPosition(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyHubPosition");
  int32_t type = 0;
  if (sueReadRowInt(TE_UNIT, table, "auxpiutype", row, "Failed to get auxPiuType value", &type))
    setText(cell, hubPositionOf(table, row, type));
  TE_RETURN_TRACE();
}

/* EcNehAuxPiuData_8 -> EcXpuAuxPiuData_1: the units the request lists are
** KWTR radio units, whatever type they had. */
void setKwtrAuxPiuType(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("setKwtrAuxPiuType");
  int32_t froId = 0;
  if (sueReadRowInt(TE_UNIT, table, "theclientsuniqueid", row, "Failed to copy froid value", &froId)) {
    BlibSueCell *type = sueRowCell(TE_UNIT, table, "auxpiutype", row, "Failed to copy auxpiutype value");
    if (type != nullptr && sueFindElement(1, 0, froId) != nullptr) sueSetInt(type, AUX_PIU_TYPE_KWTR);
  }
  TE_RETURN_TRACE();
}

/* EcXpuAuxPiuData_2 -> EcXpuAuxPiuData_3: the Vkp unit's additional info is 1. */
void setToOneIfVkp(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("setToOneIfVkp");
  int32_t type = 0;
  if (sueReadRowInt(TE_UNIT, table, "auxpiutype", row, "Failed to copy auxpiutype value", &type) &&
      type == AUX_PIU_TYPE_VKP)
    sueSetInt(cell, 1);
  TE_RETURN_TRACE();
}

/* ---- the sector antenna a unit serves (EcXpuAuxPiuData_5 -> 6) ---- */

/* The read of the sector antennas, counted for the step alone. */
SueStatementSet lookupStatements{"EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6", &SueTexts_ecSue, 4, 0};

void getSectorAntennaFroIdValue(void *context) { sueTakeSectorAntenna(TE_UNIT, context); }

/* The read of the sector antennas, at the first unit that looks its sector's up. */
SueTables findValueInNprTable() {
  return sueReadInternalSectorAntennas<lookupStatements>(TE_UNIT, getSectorAntennaFroIdValue);
}

/* Units of these types hold their sector's FRO id in additionalinfo. */
bool servesASector(int32_t type) { return type == 49157 || type == 49159 || type == 49169 || type == 49170; }

/* The sector antenna FRO id of a unit whose value is 0 or -1 (none known):
** its sector's antenna for a unit that serves a sector (0 when the sector
** has none; the value kept when the antenna table is absent or could not
** be read, or when an antenna of the sector could not be read), else 0. */
int32_t sectorAntennaOf(BlibSueTable *table, int32_t row, int32_t froId, int32_t value) {
  int32_t type = 0;
  if (!sueReadRowInt(TE_UNIT, table, "auxpiutype", row, "Failed to copy auxpiutype value", &type)) return value;
  if (!servesASector(type)) return 0;
  int32_t sectorFroId = 0;
  if (!sueReadRowInt(TE_UNIT, table, "additionalinfo", row, "Failed to copy sectorFroId value", &sectorFroId))
    return value;
  SueSectorAntennas &antennas = sueRunningScratch<SueSectorAntennas>();
  int32_t found = 0; /* a sector without antenna gives 0 */
  if (antennas.antennaOfSector.find(TE_UNIT, sectorFroId, &found) == SueFound::Unknown) return value;
  TE_TRACEF(TE_DETAIL5, "AUX PIU with froid %u belongs to the sectorAntenna with froid %d",
            static_cast<unsigned>(froId), static_cast<int>(found));
  TE_TRACEF(TE_INFO, "sectorAntennaFroIdValue->data.i_value = %d", static_cast<int>(found));
  return found;
}

void updateSectorAntennaFroId(BlibSueTable *table, int32_t row, int32_t froId) {
  BlibSueCell *cell = sueRowCell(TE_UNIT, table, "sectorAntennaFroId", row, "Failed to copy sectorAntennaFroId value");
  if (cell == nullptr) return;
  const int32_t value = cell->data.i_value;
  if (value == 0 || value == -1) sueSetInt(cell, sectorAntennaOf(table, row, froId, value));
  TE_TRACEF(TE_INFO, "value = %d", static_cast<int>(cell->data.i_value));
}

void setSectorAntennaFroId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("setSectorAntennaFroId");
  int32_t froId = 0;
  if (sueReadRowInt(TE_UNIT, table, "theclientsuniqueid", row, "Failed to copy froid value", &froId))
    updateSectorAntennaFroId(table, row, froId);
  TE_RETURN_TRACE();
}

/* Before routine of EcXpuAuxPiuData_5 -> 6: a unit without a sector
** antenna value gets 0, which the rule then works out, and the step's
** scratch record takes the sector antennas, read at the first unit that
** looks for one; the after routine (sueEndScratch) releases it. */
BOOL fillMissingSectorAntennaFroIds(SueStepContext &step) {
  if (!sueExecuteAndWait(step, "update EcXpuAuxPiuData_5 set sectorAntennaFroId=0 where sectorAntennaFroId is NULL"))
    return FALSE;
  sueStartScratch<SueSectorAntennas>(step, findValueInNprTable);
  return TRUE;
}

/* ---- layouts: AUX PIU ---- */

constexpr auto kEqcNehAuxPiuData_7 = sueColumns(sueInt("theclientsuniqueid"), sueInt("auxpiutype"), sueInt("piufroid1"),
                                                sueInt("piufroid2"), sueInt("additionalinfo"), sueInt("hdlcaddress"),
                                                sueInt("adminstate"), sueInt("creationorder"));
constexpr auto kEcNehAuxPiuData_8 =
    sueNextVersionOf(kEqcNehAuxPiuData_7, sueAppend(sueText("hubposition", "", modifyHubPosition)));
constexpr auto kEcXpuAuxPiuData_1 = sueNextVersionOf(kEcNehAuxPiuData_8, sueSetRule(setKwtrAuxPiuType, "auxpiutype"));
constexpr auto kEcXpuAuxPiuData_2 = sueNextVersionOf(
    kEcXpuAuxPiuData_1, sueAppend(sueInt("externalantenna"), sueText("uniquehwid"), sueInt("uniquehwidlength")));
constexpr auto kEcXpuAuxPiuData_3 = sueNextVersionOf(kEcXpuAuxPiuData_2, sueSetRule(setToOneIfVkp, "additionalinfo"));
constexpr auto kEcXpuAuxPiuData_4 = sueNextVersionOf(kEcXpuAuxPiuData_3);
constexpr auto kEcXpuAuxPiuData_5 =
    sueNextVersionOf(kEcXpuAuxPiuData_4, sueInsertAfter("piufroid2", sueInt("sectorAntennaFroId")));
/* The sector antenna moves to the end, where its rule reads every other column of the row. */
constexpr auto kEcXpuAuxPiuData_6 =
    sueNextVersionOf(kEcXpuAuxPiuData_5, sueRemove("sectorAntennaFroId"),
                     sueAppend(sueInt("sectorAntennaFroId", 0, setSectorAntennaFroId)));
constexpr auto kEcXpuAuxPiuData_7 = sueNextVersionOf(kEcXpuAuxPiuData_6, sueAppend(sueInt("yubpiufroid", -1)));
constexpr auto kEcXpuAuxPiuData_8 =
    sueNextVersionOf(kEcXpuAuxPiuData_7, sueAppend(sueInt("isSharedWithExternalMe", -1)));

static_assert(kEqcNehAuxPiuData_7.size() == 8 && kEcNehAuxPiuData_8.size() == 9 && kEcXpuAuxPiuData_1.size() == 9);
static_assert(kEcXpuAuxPiuData_2.size() == 12 && kEcXpuAuxPiuData_3.size() == 12 && kEcXpuAuxPiuData_4.size() == 12);
static_assert(kEcXpuAuxPiuData_5.size() == 13 && kEcXpuAuxPiuData_6.size() == 13);
static_assert(kEcXpuAuxPiuData_7.size() == 14 && kEcXpuAuxPiuData_8.size() == 15);

/* ---- layouts: PIU management ---- */

constexpr auto kEqcNehPiuMgtData_1 = sueColumns(sueInt("theclientsuniqueid"), sueInt("restype"));
constexpr auto kEcNehPiuMgtData_2 = sueNextVersionOf(kEqcNehPiuMgtData_1, sueAppend(sueInt("featurestate", 1)));
/* Also the layout of EcXpuPiuMgtData_1. */
constexpr auto kEcNehPiuMgtData_3 = sueNextVersionOf(kEcNehPiuMgtData_2, sueRemove("featurestate"));

static_assert(kEqcNehPiuMgtData_1.size() == 2 && kEcNehPiuMgtData_2.size() == 3 && kEcNehPiuMgtData_3.size() == 2);

/* ---- the cabinet clean-up ---- */

/* The AUX PIU types a cabinet node does not keep. */
#define CABINET_AUX_PIU_TYPES "(49166, 49167, 49172, 49173)"
#define AUX_PIU_CLEAN_UP(table) "delete from " table " where auxpiutype in " CABINET_AUX_PIU_TYPES

constexpr const char *kCleanUpAux4[] = {AUX_PIU_CLEAN_UP("EcXpuAuxPiuData_4")};
constexpr const char *kCleanUpAux5[] = {AUX_PIU_CLEAN_UP("EcXpuAuxPiuData_5")};
constexpr const char *kCleanUpAux6[] = {AUX_PIU_CLEAN_UP("EcXpuAuxPiuData_6")};
constexpr const char *kCleanUpAux7[] = {AUX_PIU_CLEAN_UP("EcXpuAuxPiuData_7")};
constexpr const char *kCleanUpAux8[] = {AUX_PIU_CLEAN_UP("EcXpuAuxPiuData_8")};
/* The management rows of the units that the AUX PIU clean-up deletes. */
constexpr const char *kCleanUpPiuMgt[] = {
    "delete from EcXpuPiuMgtData_1 where theclientsuniqueid in (select theclientsuniqueid from EcXpuAuxPiuData_3 "
    "where auxpiutype in " CABINET_AUX_PIU_TYPES ")"};
constexpr SueReference kCleanUpPiuMgtNeeds[] = {
    {"EcXpuAuxPiuData_3", "Source table '%s' not present in DB, new table will be identical to old"}};

/* The own presence checks trace the old table as the database calls it,
** while the library calls name it in lower case. */
#define SOURCE_ABSENT(table) {.sourceAbsent = "Source table '" table "' not present in DB, conversion not needed"}
constexpr SueStepTexts kAux3Absent = SOURCE_ABSENT("EcXpuAuxPiuData_3");
constexpr SueStepTexts kAux4Absent = SOURCE_ABSENT("EcXpuAuxPiuData_4");
constexpr SueStepTexts kAux5Absent = SOURCE_ABSENT("EcXpuAuxPiuData_5");
constexpr SueStepTexts kAux6Absent = SOURCE_ABSENT("EcXpuAuxPiuData_6");
constexpr SueStepTexts kPiuMgt3Absent = SOURCE_ABSENT("EcNehPiuMgtData_3");

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {.name = "EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1", .style = SUE_MODIFY, .oldTable = "ecnehauxpiudata_8",
     .oldColumns = kEcNehAuxPiuData_8, .newTable = "ecxpuauxpiudata_1", .newColumns = kEcXpuAuxPiuData_1,
     .entry = "Convert_ecnehauxpiudata_8_to_ecxpuauxpiudata_1"},
    {"EcConvert_EcXpuAuxPiuData_1_to_EcXpuAuxPiuData_2", SUE_MODIFY, "ecxpuauxpiudata_1", kEcXpuAuxPiuData_1,
     "ecxpuauxpiudata_2", kEcXpuAuxPiuData_2},
    {"EcConvert_EcXpuAuxPiuData_2_to_EcXpuAuxPiuData_3", SUE_MODIFY, "ecxpuauxpiudata_2", kEcXpuAuxPiuData_2,
     "ecxpuauxpiudata_3", kEcXpuAuxPiuData_3},
    {.name = "EcConvert_EcXpuAuxPiuData_3_to_EcXpuAuxPiuData_4", .style = SUE_MODIFY, .oldTable = "ecxpuauxpiudata_3",
     .oldColumns = kEcXpuAuxPiuData_3, .newTable = "ecxpuauxpiudata_4", .newColumns = kEcXpuAuxPiuData_4,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kAux3Absent, .cleanUp = kCleanUpAux4},
    {.name = "EcConvert_EcXpuAuxPiuData_4_to_EcXpuAuxPiuData_5", .style = SUE_MODIFY, .oldTable = "ecxpuauxpiudata_4",
     .oldColumns = kEcXpuAuxPiuData_4, .newTable = "ecxpuauxpiudata_5", .newColumns = kEcXpuAuxPiuData_5,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kAux4Absent, .cleanUp = kCleanUpAux5},
    {.name = "EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6", .style = SUE_MODIFY, .oldTable = "ecxpuauxpiudata_5",
     .oldColumns = kEcXpuAuxPiuData_5, .newTable = "ecxpuauxpiudata_6", .newColumns = kEcXpuAuxPiuData_6,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kAux5Absent, .before = fillMissingSectorAntennaFroIds,
     .after = sueEndScratch, .cleanUp = kCleanUpAux6},
    {.name = "EcConvert_EcXpuAuxPiuData_6_to_EcXpuAuxPiuData_7", .style = SUE_MODIFY, .oldTable = "ecxpuauxpiudata_6",
     .oldColumns = kEcXpuAuxPiuData_6, .newTable = "ecxpuauxpiudata_7", .newColumns = kEcXpuAuxPiuData_7,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kAux6Absent, .cleanUp = kCleanUpAux7},
    /* Nodes with many auxiliary units: the tables start with room for 120 rows. */
    {.name = "EcConvert_EcXpuAuxPiuData_7_to_EcXpuAuxPiuData_8", .style = SUE_MODIFY_MAX_ROWS,
     .oldTable = "EcXpuAuxPiuData_7", .oldColumns = kEcXpuAuxPiuData_7, .newTable = "EcXpuAuxPiuData_8",
     .newColumns = kEcXpuAuxPiuData_8, .capacity = 120, .flags = SUE_CHECK_OLD_TABLE, .cleanUp = kCleanUpAux8},
    {.name = "EcConvert_EcNehPiuMgtData_3_to_EcXpuPiuMgtData_1", .style = SUE_MODIFY, .oldTable = "ecnehpiumgtdata_3",
     .oldColumns = kEcNehPiuMgtData_3, .newTable = "ecxpupiumgtdata_1", .newColumns = kEcNehPiuMgtData_3,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kPiuMgt3Absent, .cleanUp = kCleanUpPiuMgt,
     .cleanUpNeeds = kCleanUpPiuMgtNeeds},
    /* The first links: in the module, but no list calls them. */
    {"ecConvert_EqcNehAuxPiuData_7_to_EcNehAuxPiuData_8", SUE_MODIFY, "EqcNehAuxPiuData_7", kEqcNehAuxPiuData_7,
     "EcNehAuxPiuData_8", kEcNehAuxPiuData_8},
    {"ecConvert_EqcNehPiuMgtData_1_to_EcNehPiuMgtData_2", SUE_MODIFY, "EqcNehPiuMgtData_1", kEqcNehPiuMgtData_1,
     "EcNehPiuMgtData_2", kEcNehPiuMgtData_2},
    {"ecConvert_EcNehPiuMgtData_2_to_EcNehPiuMgtData_3", SUE_MODIFY, "EcNehPiuMgtData_2", kEcNehPiuMgtData_2,
     "EcNehPiuMgtData_3", kEcNehPiuMgtData_3},

    {"Finish_EcNehAuxPiuData_8", SUE_FINISH, "EcNehAuxPiuData_8"},
    {"Finish_EcXpuAuxPiuData_1", SUE_FINISH, "EcXpuAuxPiuData_1"},
    {"Finish_EcXpuAuxPiuData_2", SUE_FINISH, "EcXpuAuxPiuData_2"},
    {"Finish_EcXpuAuxPiuData_3", SUE_FINISH, "EcXpuAuxPiuData_3"},
    {"Finish_EcXpuAuxPiuData_4", SUE_FINISH, "EcXpuAuxPiuData_4"},
    {"Finish_EcXpuAuxPiuData_5", SUE_FINISH, "EcXpuAuxPiuData_5"},
    {"Finish_EcXpuAuxPiuData_6", SUE_FINISH, "EcXpuAuxPiuData_6"},
    {"Finish_EcXpuAuxPiuData_7", SUE_FINISH, "EcXpuAuxPiuData_7"},
    {"Finish_EcNehPiuMgtData_3", SUE_FINISH, "EcNehPiuMgtData_3"},
    {"Finish_EcNehCabinetPidParams_1", SUE_FINISH, "EcNehCabinetPidParams_1"},
    {"eqcFinish_EqcNehAuxPiuData_7", SUE_FINISH_CHECKED_DROP, "EqcNehAuxPiuData_7"},
    {"ecFinish_EqcNehPiuMgtData_1", SUE_FINISH_CHECKED_DROP, "EqcNehPiuMgtData_1"},
    {"ecFinish_EcNehPiuMgtData_2", SUE_FINISH_CHECKED_DROP, "EcNehPiuMgtData_2"},
};

}  // namespace

const SueFamily auxPiuFamily = {"auxiliary plug-in unit", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1)
SUE_DEFINE_STEP(kSteps, EcConvert_EcXpuAuxPiuData_1_to_EcXpuAuxPiuData_2)
SUE_DEFINE_STEP(kSteps, EcConvert_EcXpuAuxPiuData_2_to_EcXpuAuxPiuData_3)
SUE_DEFINE_STEP(kSteps, EcConvert_EcXpuAuxPiuData_3_to_EcXpuAuxPiuData_4)
SUE_DEFINE_STEP(kSteps, EcConvert_EcXpuAuxPiuData_4_to_EcXpuAuxPiuData_5)
SUE_DEFINE_STEP(kSteps, EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6)
SUE_DEFINE_STEP(kSteps, EcConvert_EcXpuAuxPiuData_6_to_EcXpuAuxPiuData_7)
SUE_DEFINE_STEP(kSteps, EcConvert_EcXpuAuxPiuData_7_to_EcXpuAuxPiuData_8)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNehPiuMgtData_3_to_EcXpuPiuMgtData_1)
SUE_DEFINE_STEP(kSteps, ecConvert_EqcNehAuxPiuData_7_to_EcNehAuxPiuData_8)
SUE_DEFINE_STEP(kSteps, ecConvert_EqcNehPiuMgtData_1_to_EcNehPiuMgtData_2)
SUE_DEFINE_STEP(kSteps, ecConvert_EcNehPiuMgtData_2_to_EcNehPiuMgtData_3)
SUE_DEFINE_STEP(kSteps, Finish_EcNehAuxPiuData_8)
SUE_DEFINE_STEP(kSteps, Finish_EcXpuAuxPiuData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcXpuAuxPiuData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcXpuAuxPiuData_3)
SUE_DEFINE_STEP(kSteps, Finish_EcXpuAuxPiuData_4)
SUE_DEFINE_STEP(kSteps, Finish_EcXpuAuxPiuData_5)
SUE_DEFINE_STEP(kSteps, Finish_EcXpuAuxPiuData_6)
SUE_DEFINE_STEP(kSteps, Finish_EcXpuAuxPiuData_7)
SUE_DEFINE_STEP(kSteps, Finish_EcNehPiuMgtData_3)
SUE_DEFINE_STEP(kSteps, Finish_EcNehCabinetPidParams_1)
SUE_DEFINE_STEP(kSteps, eqcFinish_EqcNehAuxPiuData_7)
SUE_DEFINE_STEP(kSteps, ecFinish_EqcNehPiuMgtData_1)
SUE_DEFINE_STEP(kSteps, ecFinish_EcNehPiuMgtData_2)
