/*
** The cabinet clean-up of the equipment families, walked type by type: on a
** node with cabinet PID parameters each step that cleans up is given one
** row of every type its list names, beside rows it keeps, and must leave
** only the kept ones. A type left out of a list, or a list on the wrong
** table, leaves a row behind here.
*/
#include <gtest/gtest.h>

#include "aux_piu_tables.h"
#include "conversion_kit.h"
#include "device_management_tables.h"
#include "device_set_tables.h"
#include "device_tables.h"
#include "group_tables.h"
#include "resource_allocation_tables.h"

using namespace conversion_test;

namespace {

struct Seed {
  const SueFamily &family;
  std::string table;
  std::vector<SeedRow> rows;
};

struct Case {
  const char *step;
  SueStep run;
  std::vector<Seed> seeds;
  std::string query; /* the rows left, in key order */
  std::vector<Row> kept;
};

/* One unit of each type the AUX PIU list names (49166, 49167, 49172,
** 49173) and one of a type it keeps: {froid, auxpiutype}. */
const std::vector<SeedRow> kAuxUnits = {{1, 49166}, {2, 49167}, {3, 49172}, {4, 49173}, {5, 49162}};
const std::vector<Row> kAuxKept = {{"5", "49162"}};

Case auxStep(const char *step, SueStep run, const std::string &oldTable, const std::string &newTable) {
  return {step, run, {{auxPiuFamily, oldTable, kAuxUnits}},
          "select theclientsuniqueid, auxpiutype from " + newTable + " order by 1", kAuxKept};
}

/* The device tables' clean-ups also read the groups and device sets; none
** of those is a cabinet group here. */
const Seed kNoGroups = {groupFamily, "EqcGrpResMgrData_5", {}};
const Seed kNoSets = {deviceSetFamily, "EqcNehDevSetData_2", {}};
/* Management types 9 and 10 go, 11 stays: {froid, resType}. */
const Seed kDeviceManagement = {deviceManagementFamily, "EqcNehDevMgtData_1", {{1, 9}, {2, 10}, {3, 11}}};

struct CabinetCleanUpTest : ConversionTest {};

TEST_F(CabinetCleanUpTest, EveryTypeOfEveryListGoesOnACabinetNode) {
  const Case cases[] = {
      auxStep("EcConvert_EcXpuAuxPiuData_3_to_EcXpuAuxPiuData_4", EcConvert_EcXpuAuxPiuData_3_to_EcXpuAuxPiuData_4,
              "EcXpuAuxPiuData_3", "EcXpuAuxPiuData_4"),
      auxStep("EcConvert_EcXpuAuxPiuData_4_to_EcXpuAuxPiuData_5", EcConvert_EcXpuAuxPiuData_4_to_EcXpuAuxPiuData_5,
              "EcXpuAuxPiuData_4", "EcXpuAuxPiuData_5"),
      auxStep("EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6", EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6,
              "EcXpuAuxPiuData_5", "EcXpuAuxPiuData_6"),
      auxStep("EcConvert_EcXpuAuxPiuData_6_to_EcXpuAuxPiuData_7", EcConvert_EcXpuAuxPiuData_6_to_EcXpuAuxPiuData_7,
              "EcXpuAuxPiuData_6", "EcXpuAuxPiuData_7"),
      auxStep("EcConvert_EcXpuAuxPiuData_7_to_EcXpuAuxPiuData_8", EcConvert_EcXpuAuxPiuData_7_to_EcXpuAuxPiuData_8,
              "EcXpuAuxPiuData_7", "EcXpuAuxPiuData_8"),
      /* The management rows of the same units go; that of a plug-in unit
      ** that is no AUX PIU (6) stays. {froid, restype} */
      {"EcConvert_EcNehPiuMgtData_3_to_EcXpuPiuMgtData_1",
       EcConvert_EcNehPiuMgtData_3_to_EcXpuPiuMgtData_1,
       {{auxPiuFamily, "EcXpuAuxPiuData_3", kAuxUnits},
        {auxPiuFamily, "EcNehPiuMgtData_3", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 7}}}},
       "select theclientsuniqueid, restype from EcXpuPiuMgtData_1 order by 1",
       {{"5", "1"}, {"6", "7"}}},
      /* Groups of types 49580, 49581, 49567 and 49566 go:
      ** {froid, parent, piu instance, slot, subrack, HS codes, E-UL, type} */
      {"EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1",
       EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1,
       {{groupFamily,
         "EqcGrpResMgrData_5",
         {{1, 0, 0, 0, 0, 0, 0, 49580},
          {2, 0, 0, 0, 0, 0, 0, 49581},
          {3, 0, 0, 0, 0, 0, 0, 49567},
          {4, 0, 0, 0, 0, 0, 0, 49566},
          {5, 0, 0, 0, 0, 0, 0, 49582}}}},
       "select theclientsuniqueid, restype from EcGrpResMgrData_1 order by 1",
       {{"5", "49582"}}},
      /* Management types 9 and 10 go, from the management table ... */
      {"EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1",
       EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1,
       {kDeviceManagement, {deviceTableFamily, "EcDevDeviceData_2", {}}, kNoGroups, kNoSets},
       "select theclientsuniqueid, resType from EcDevMgtData_1 order by 1",
       {{"3", "11"}}},
      /* ... and their devices from the device table. */
      {"EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3",
       EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3,
       {{deviceTableFamily, "EcDevDeviceData_2", {{1}, {2}, {3}}}, kDeviceManagement, kNoGroups, kNoSets},
       "select theclientsuniqueid from EcDevDeviceData_3 order by 1",
       {{"3"}}},
      /* Allocations of resource type 1 go: {froid, resourcetype, resourceid} */
      {"EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1",
       EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1,
       {{resourceAllocationFamily, "EqcRrhAllocationTable_2", {{1, 1, 7}, {2, 2, 7}, {3, 0, 7}}}},
       "select theclientsuniqueid, resourcetype from EcErhAllocationTable_1 order by 1",
       {{"2", "2"}, {"3", "0"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.step);
    for (const std::string &table : table_names()) exec("drop table " + table);
    create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
    for (const Seed &seed_ : c.seeds) seed(seed_.table, layout_of(seed_.family, seed_.table), seed_.rows);
    ASSERT_TRUE(run(c.run)) << reason;
    EXPECT_EQ(rows(c.query), c.kept);
  }
}

}  // namespace
