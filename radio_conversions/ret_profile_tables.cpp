/*
** RET profile tables (see ret_profile_tables.h): the layouts, the value
** tables and corrections of each version, the value rules that apply them,
** and the steps as rows.
**
** The rules of a row work on the row's RET type and antenna type, which
** check_retType and check_antennaType note as the copy fills those two
** columns: both come before every parameter column, and the copy fills a
** row column by column from the left. Each parameter column then asks its
** version what it holds for that type pair.
*/
#include "ret_profile_tables.h"

#include <utility>

#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "SccRcRetProfileHandlerC";

/* The columns a profile sets, in layout order. */
enum RetColumn : size_t {
  MIN_TILT, MAX_TILT,
  RET_PARAM1, RET_PARAM2, RET_PARAM3, RET_PARAM4, RET_PARAM5, RET_PARAM6, RET_PARAM7, RET_PARAM8,
  CHECKSUM,
  RET_COLUMN_COUNT
};
constexpr const char *kRetColumnNames[RET_COLUMN_COUNT] = {
    "minTilt", "maxTilt", "retParam1", "retParam2", "retParam3", "retParam4",
    "retParam5", "retParam6", "retParam7", "retParam8", "checksum"};
constexpr const char *kRuleEntryTexts[RET_COLUMN_COUNT] = {
    " convert_minTilt", " convert_maxTilt", "convert_retParam1", "convert_retParam2",
    "convert_retParam3", "convert_retParam4", "convert_retParam5", "convert_retParam6",
    "convert_retParam7", "convert_retParam8", "convert_checksum"};

/* The type pair of the row being copied, noted by its type columns' rules
** for the parameter columns after them: the step's scratch record. */
struct RetRowTypes : SueStepScratch { int32_t retType = 0; int32_t antennaType = 0; };

/* ---- value tables ---- */

/* A row of a value table as the tables give it: minTilt, maxTilt,
** retParam1 to retParam7 and checksum; retParam8 is 64 in every row. A
** blank (o) takes the value of the table's "other" row. */
constexpr int32_t o = INT32_MIN;
constexpr int32_t kTableRetParam8 = 64;
struct RetTableRow {
  int32_t antennaType;
  int32_t values[10];
};

/* Version 1, RET type 0: antenna types below 20. */
constexpr RetTableRow kVersion1Table[] = {
    {1, {o, o, 9507, 7964, 7197, 7970, 8738, 8737, 8486, 1135}},
    {2, {o, 80, 7196, 7193, 5397, 5397, 6428, o, 8481, 38116}},
    {3, {o, 60, 5911, 5137, 4367, 4369, 4628, 5142, 5911, 18601}},
    {4, {o, 80, o, o, o, o, o, o, o, o}},
    {5, {o, 60, 7960, 5652, 5140, 4883, 4884, 5140, 4112, 27597}},
    {6, {o, 80, 3596, 3857, 8986, 5677, 8986, 6685, 8481, 24055}},
    {7, {o, o, 7198, 11055, 6167, 5915, 6939, 7457, 8496, 45336}},
    {8, {o, 120, 6950, 10278, 10018, 8741, 10274, 10282, 14142, 15817}},
    {9, {o, o, 3600, 4379, 10024, 10802, 11560, 10277, 7967, 55767}},
    {10, {o, 150, 7512, 17204, 10800, 12334, 12336, 11569, 14390, 5216}},
    {11, {o, o, 4375, 9646, 8481, 8481, 8481, 7713, 10022, 24259}},
    {12, {o, o, 4897, 9506, 7459, 8996, 9511, 8478, 10526, 56203}},
    {13, {o, 140, 8480, 8493, 13878, 16953, 15158, 12850, 10532, 19696}},
    {14, {o, o, 7966, 6943, 8486, 10278, 9761, 7971, 7969, 23941}},
    {15, {o, 70, 5912, 4883, 5402, 7197, 6683, 6679, 5396, 4854}},
    {16, {o, 120, 15134, 10535, 11054, 11056, 10542, 11043, 8733, 47794}},
    {17, {5, 125, 4631, 7461, 10290, 11573, 12336, 12334, 10279, 21342}},
    {18, {25, 95, 2572, 5657, 5916, 7452, 6426, 6425, 6425, 12211}},
    {19, {o, 80, o, o, o, o, o, o, o, o}},
};
constexpr RetTableRow kVersion1Other = {0, {0, 100, 7452, 5915, 6941, 7709, 6938, 7196, 6679, 8640}};
constexpr int32_t kVersion1TableBelow = 20;

/* Version 1, RET type 4 with antenna type 1, every column (retParam8 too). */
constexpr int32_t kVersion1Ret4Antenna1[RET_COLUMN_COUNT] = {0, 100, 100, 9302, 0, 0, 0, 0, 914, 1616, 776};

/* Version 2, RET type 0: single values corrected. */
struct RetCorrection {
  int32_t antennaType;
  RetColumn column;
  int32_t from;
  int32_t to;
};
constexpr RetCorrection kVersion2Corrections[] = {
    {10, RET_PARAM1, 7512, 7212},
    {11, RET_PARAM2, 9646, 6946},
};

/* Version 3, RET type 0: exactly these antenna types. */
constexpr RetTableRow kVersion3Table[] = {
    {6, {0, 100, 5656, 7197, 7975, 11568, 11812, 8990, 6940, 26922}},
    {20, {40, 140, 2833, 5912, 9263, 12083, 12836, 8995, 8733, 18869}},
    {21, {0, 140, 4115, 9007, 13878, 16975, 17974, 13868, 10531, 55424}},
    {22, {40, 120, 773, 4376, 7717, 10795, 11298, 6682, 4886, 45103}},
    {23, {0, 80, 5140, 5658, 8229, 10022, 8223, 6676, 5138, 48325}},
    {24, {0, 120, 2856, 11306, 9513, 10024, 10028, 10023, 10037, 61465}},
    {25, {0, 140, 4899, 13107, 14905, 15672, 13874, 11816, 9252, 8832}},
    {26, {20, 140, 6682, 7199, 10371, 14919, 13106, 12066, 7710, 39007}},
    {27, {20, 100, 4372, 6171, 6683, 6683, 6683, 6687, 7194, 9464}},
    {28, {0, 140, 3086, 7219, 14905, 17985, 17983, 12081, 11297, 21141}},
    {29, {0, 140, 8230, 12345, 13872, 12595, 13108, 12593, 11310, 49789}},
    {30, {0, 120, 6438, 13097, 10533, 10280, 10281, 9768, 11050, 56546}},
};

template <size_t N>
const RetTableRow *rowFor(const RetTableRow (&table)[N], int32_t antennaType) {
  for (const RetTableRow &row : table)
    if (row.antennaType == antennaType) return &row;
  return nullptr;
}

/* A column's value in a table row; blanks from the "other" row. */
int32_t tableValue(const RetTableRow &row, const RetTableRow &other, RetColumn column) {
  if (column == RET_PARAM8) return kTableRetParam8;
  const size_t at = column == CHECKSUM ? 9 : static_cast<size_t>(column);
  return row.values[at] != o ? row.values[at] : other.values[at];
}

/* ---- what each version writes ---- */

/* A version's answer for a column of the current row: true and the value
** when it rewrites the column, false when the copied value stays. */
using RetVersion = bool (*)(const RetRowTypes &row, RetColumn column, int32_t copied, int32_t *value);

bool version1(const RetRowTypes &current, RetColumn column, int32_t, int32_t *value) {
  if (current.retType == 4) {
    if (current.antennaType != 1) return false;
    *value = kVersion1Ret4Antenna1[column];
    return true;
  }
  if (current.retType != 0 || current.antennaType >= kVersion1TableBelow) return false;
  const RetTableRow *row = rowFor(kVersion1Table, current.antennaType);
  *value = tableValue(row != nullptr ? *row : kVersion1Other, kVersion1Other, column);
  return true;
}

bool version2(const RetRowTypes &current, RetColumn column, int32_t copied, int32_t *value) {
  if (current.retType != 0) return false;
  for (const RetCorrection &correction : kVersion2Corrections) {
    if (correction.column == column && correction.antennaType == current.antennaType && correction.from == copied) {
      *value = correction.to;
      return true;
    }
  }
  return false;
}

bool version3(const RetRowTypes &current, RetColumn column, int32_t, int32_t *value) {
  if (current.retType != 0) return false;
  const RetTableRow *row = rowFor(kVersion3Table, current.antennaType);
  if (row == nullptr) return false;
  *value = tableValue(*row, *row, column);
  return true;
}

/* ---- value rules ---- */

void check_retType(BlibSueCell *cell, BlibSueTable *, int32_t, int32_t) {
  TE_ENTRY_TRACE("check_retType");
  sueRunningScratch<RetRowTypes>().retType = cell->data.i_value;
  TE_RETURN_TRACE();
}

void check_antennaType(BlibSueCell *cell, BlibSueTable *, int32_t, int32_t) {
  TE_ENTRY_TRACE("check_antennaType");
  sueRunningScratch<RetRowTypes>().antennaType = cell->data.i_value;
  TE_RETURN_TRACE();
}

/* convert_<column> of a version. */
template <RetVersion Version, RetColumn Column>
void convertRetColumn(BlibSueCell *cell, BlibSueTable *, int32_t, int32_t) {
  TE_ENTRY_TRACE(kRuleEntryTexts[Column]);
  int32_t value = 0;
  if (Version(sueRunningScratch<RetRowTypes>(), Column, cell->data.i_value, &value)) sueSetInt(cell, value);
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

constexpr auto kLrsRcRfapRetHandlerC_3_1 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("retType"), sueInt("antennaType"), sueInt("minTilt"), sueInt("maxTilt"),
    sueInt("retParam1"), sueInt("retParam2"), sueInt("retParam3"), sueInt("retParam4"), sueInt("retParam5"),
    sueInt("retParam6"), sueInt("retParam7"), sueInt("retParam8"), sueInt("checksum"));

/* The change that puts the type checks, and convert_<column> of the
** version on each of the columns minTilt to checksum. */
template <RetVersion Version, size_t... C>
consteval auto profileRules(std::index_sequence<C...>) {
  return sueSetRules(SueRuleOn{"retType", check_retType}, SueRuleOn{"antennaType", check_antennaType},
                     SueRuleOn{kRetColumnNames[C], &convertRetColumn<Version, static_cast<RetColumn>(C)>}...);
}
template <RetVersion Version>
consteval auto profileRules() {
  return profileRules<Version>(std::make_index_sequence<RET_COLUMN_COUNT>());
}

constexpr auto kSccRcRetProfileHandlerC_1 = sueNextVersionOf(kLrsRcRfapRetHandlerC_3_1, profileRules<version1>());
constexpr auto kSccRcRetProfileHandlerC_2 = sueNextVersionOf(
    kSccRcRetProfileHandlerC_1,
    sueSetRules(SueRuleOn{"retType", check_retType}, SueRuleOn{"antennaType", check_antennaType},
                SueRuleOn{"retParam1", &convertRetColumn<version2, RET_PARAM1>},
                SueRuleOn{"retParam2", &convertRetColumn<version2, RET_PARAM2>}));
constexpr auto kSccRcRetProfileHandlerC_3 = sueNextVersionOf(kSccRcRetProfileHandlerC_2, profileRules<version3>());

static_assert(kLrsRcRfapRetHandlerC_3_1.size() == 14 && kSccRcRetProfileHandlerC_1.size() == 14 &&
              kSccRcRetProfileHandlerC_2.size() == 14 && kSccRcRetProfileHandlerC_3.size() == 14);

/* ---- steps ---- */

/* Before routine of each link: the record its type columns' rules fill. */
BOOL startRowTypes(SueStepContext &step) {
  sueStartScratch<RetRowTypes>(step);
  return TRUE;
}

constexpr SueStepRow kSteps[] = {
    {.name = "Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1", .style = SUE_MODIFY,
     .oldTable = "LrsRcRfapRetHandlerC_3_1", .oldColumns = kLrsRcRfapRetHandlerC_3_1,
     .newTable = "SccRcRetProfileHandlerC_1", .newColumns = kSccRcRetProfileHandlerC_1,
     .before = startRowTypes, .after = sueEndScratch},
    {.name = "Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2", .style = SUE_MODIFY,
     .oldTable = "SccRcRetProfileHandlerC_1", .oldColumns = kSccRcRetProfileHandlerC_1,
     .newTable = "SccRcRetProfileHandlerC_2", .newColumns = kSccRcRetProfileHandlerC_2,
     .entry = "Convert__SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2",
     .before = startRowTypes, .after = sueEndScratch},
    {.name = "Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3", .style = SUE_MODIFY,
     .oldTable = "SccRcRetProfileHandlerC_2", .oldColumns = kSccRcRetProfileHandlerC_2,
     .newTable = "SccRcRetProfileHandlerC_3", .newColumns = kSccRcRetProfileHandlerC_3,
     .before = startRowTypes, .after = sueEndScratch},
    {"Finish_LrsRcRfapRetHandlerC_3_1", SUE_FINISH, "LrsRcRfapRetHandlerC_3_1"},
    {.name = "Finish_SccRcRetProfileHandlerC_1", .style = SUE_FINISH, .oldTable = "SccRcRetProfileHandlerC_1",
     .entry = "Finish__SccRcRetProfileHandlerC_1"},
    {"Finish_SccRcRetProfileHandlerC_2", SUE_FINISH, "SccRcRetProfileHandlerC_2"},
};

}  // namespace

const SueFamily retProfileFamily = {"RET profile", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1)
SUE_DEFINE_STEP(kSteps, Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2)
SUE_DEFINE_STEP(kSteps, Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3)
SUE_DEFINE_STEP(kSteps, Finish_LrsRcRfapRetHandlerC_3_1)
SUE_DEFINE_STEP(kSteps, Finish_SccRcRetProfileHandlerC_1)
SUE_DEFINE_STEP(kSteps, Finish_SccRcRetProfileHandlerC_2)
