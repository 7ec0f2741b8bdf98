/*
** Auxiliary plug-in unit tables: the AUX PIU and PIU management chains
** through Vesmar's own CONVERT and FINISH runs, with and without the
** cabinet marker; the sector antenna a unit serves; the hub positions of
** the oldest link; a long table; and the steps no list calls.
*/
#include <gtest/gtest.h>

#include "aux_piu_tables.h"
#include "conversion_kit.h"
#include "sector_antenna_tables.h"

using namespace conversion_test;

namespace {

CONVERSION_FAMILY_CHECKS(AuxPiuFamily, auxPiuFamily, {.rules = {
    {"ecConvert_EqcNehAuxPiuData_7_to_EcNehAuxPiuData_8", {"hubposition"}},
    {"EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1", {"auxpiutype"}},
    {"EcConvert_EcXpuAuxPiuData_2_to_EcXpuAuxPiuData_3", {"additionalinfo"}},
    {"EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6", {"sectorAntennaFroId"}},
}});

/* Sectors and the sector antennas of the sector antenna table. */
constexpr int32_t SECTOR_A = 0x30000;      /* one antenna, not external */
constexpr int32_t SECTOR_B = 0x40000;      /* only an external antenna */
constexpr int32_t SECTOR_C = 0x50000;      /* two antennas, not external */
constexpr int32_t SECTOR_NONE = 0x60000;   /* no antenna */

const char kMarkerAbsent[] =
    "Source table 'EcNehCabinetPidParams_1' not present in DB, new table will be equal to old";

struct AuxPiuSeeds {
  static void sector_antennas(ConversionTest &test) {
    /* {froid, sectorfroid, externalantenna, antennatype, qebexist} */
    test.seed("EcNprSectorAntennaData_3", layout_of(sectorAntennaFamily, "EcNprSectorAntennaData_3"),
              {{0x58000000, SECTOR_B, 1, 2}, {0x58000001, SECTOR_A, 0, 2}, {0x58000002, SECTOR_C, 0, 2},
               {0x58000003, SECTOR_C, 0, 2}});
  }
  static void marker(ConversionTest &test) {
    test.create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
  }
};

/* ---- through the trigger runs ---- */

struct AuxPiuRunTest : ConversionRunTest {
  /* A node whose units were last converted into EcXpuAuxPiuData_1:
  ** {froid, auxpiutype, piufroid1, piufroid2, additionalinfo, hdlcaddress, adminstate, creationorder, hubposition} */
  void seed_previous_layout() {
    seed("EcXpuAuxPiuData_1", layout_of(auxPiuFamily, "EcXpuAuxPiuData_1"),
         {{1, AUX_PIU_TYPE_VKP, 100, -1, 5, 10, 1, 0, "NA"},
          {2, 49157, 100, -1, SECTOR_A, 11, 1, 1, "NA"},
          {3, 49169, 100, -1, SECTOR_B, 12, 1, 2, "NA"},
          {4, 49166, 101, -1, 0, 48, 1, 3, "E"},
          {5, AUX_PIU_TYPE_RRU, 101, -1, 0, 13, 1, 4, "NA"}});
    /* {froid, restype}: the five units and a plug-in unit that is none */
    seed("EcNehPiuMgtData_3", layout_of(auxPiuFamily, "EcNehPiuMgtData_3"),
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 7}});
    AuxPiuSeeds::sector_antennas(*this);
  }
  const std::vector<std::string> newest = {"ecnprsectorantennadata_3", "ecxpuauxpiudata_8", "ecxpupiumgtdata_1"};
  /* The tables of these families and the cabinet marker: the runs convert
  ** (and may create) the tables of other families too. */
  std::vector<std::string> family_tables() {
    std::vector<std::string> names;
    for (const std::string &name : table_names()) {
      const bool ours = sueLayoutOf(auxPiuFamily, name.c_str()).count > 0 ||
                        sueLayoutOf(sectorAntennaFamily, name.c_str()).count > 0;
      if (ours || name == "ecnehcabinetpidparams_1") names.push_back(name);
    }
    return names;
  }
};

TEST_F(AuxPiuRunTest, ConvertBringsEveryUnitToTheNewestVersionAndFinishKeepsOnlyIt) {
  seed_previous_layout();
  /* The older sector antenna versions, as the requests left them. */
  seed("EcNprSectorAntennaData_1", layout_of(sectorAntennaFamily, "EcNprSectorAntennaData_1"), {{0x58000000}});
  seed("EcNprSectorAntennaData_2", layout_of(sectorAntennaFamily, "EcNprSectorAntennaData_2"), {{0x58000000}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_columns("EcXpuAuxPiuData_8"),
            (std::vector<std::string>{"theclientsuniqueid", "auxpiutype", "piufroid1", "piufroid2", "additionalinfo",
                                      "hdlcaddress", "adminstate", "creationorder", "hubposition", "externalantenna",
                                      "uniquehwid", "uniquehwidlength", "sectorAntennaFroId", "yubpiufroid",
                                      "isSharedWithExternalMe"}));
  /* The Vkp unit's additional info becomes 1; the unit of sector A serves
  ** its antenna, the unit of sector B none (its antenna is external). */
  EXPECT_EQ(table_rows("EcXpuAuxPiuData_8"),
            (std::vector<Row>{{"1", "49172", "100", "-1", "1", "10", "1", "0", "NA", "0", "", "0", "0", "-1", "-1"},
                              {"2", "49157", "100", "-1", "196608", "11", "1", "1", "NA", "0", "", "0", "1476395009",
                               "-1", "-1"},
                              {"3", "49169", "100", "-1", "262144", "12", "1", "2", "NA", "0", "", "0", "0", "-1",
                               "-1"},
                              {"4", "49166", "101", "-1", "0", "48", "1", "3", "E", "0", "", "0", "0", "-1", "-1"},
                              {"5", "49162", "101", "-1", "0", "13", "1", "4", "NA", "0", "", "0", "0", "-1", "-1"}}));
  EXPECT_EQ(table_rows("EcXpuPiuMgtData_1"),
            (std::vector<Row>{{"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}, {"5", "1"}, {"6", "7"}}));
  /* Steps 47, 48, 90, 91, 114 and 117 each found no marker. */
  EXPECT_EQ(node.traces_with(kMarkerAbsent).size(), 6u);

  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(family_tables(), newest);
}

TEST_F(AuxPiuRunTest, WithTheCabinetMarkerTheCabinetUnitsAndTheirManagementRowsGo) {
  seed_previous_layout();
  AuxPiuSeeds::marker(*this);
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  /* Units 1 (49172) and 4 (49166) are cabinet types. */
  EXPECT_EQ(rows("select theclientsuniqueid, auxpiutype from EcXpuAuxPiuData_8 order by 1"),
            (std::vector<Row>{{"2", "49157"}, {"3", "49169"}, {"5", "49162"}}));
  EXPECT_EQ(table_rows("EcXpuPiuMgtData_1"), (std::vector<Row>{{"2", "1"}, {"3", "1"}, {"5", "1"}, {"6", "7"}}));
  EXPECT_EQ(rows("select theclientsuniqueid from EcXpuAuxPiuData_4 order by 1"),
            (std::vector<Row>{{"2"}, {"3"}, {"5"}}));
  EXPECT_TRUE(node.traces_with(kMarkerAbsent).empty());

  /* FINISH drops the marker with the old versions. */
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(family_tables(), newest);
}

TEST_F(AuxPiuRunTest, WithTheMarkerButNoAuxPiuTableTheManagementStepStopsConvert) {
  seed("EcNehPiuMgtData_3", layout_of(auxPiuFamily, "EcNehPiuMgtData_3"), {{1, 1}, {6, 7}});
  AuxPiuSeeds::marker(*this);
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(node.traces_with("Source table 'EcXpuAuxPiuData_3' not present in DB, new table will be identical to "
                             "old").size(), 1u);
  EXPECT_EQ(node.traces_with("EcConvert_EcNehPiuMgtData_3_to_EcXpuPiuMgtData_1 failed during conversion.").size(), 1u);
  /* The converted table goes with the failed step. */
  EXPECT_FALSE(has_table("EcXpuPiuMgtData_1"));
}

TEST_F(AuxPiuRunTest, AFailingStepStopsConvertWithItsReason) {
  seed_previous_layout();
  library().fail_statements("insert into ecxpuauxpiudata_2");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason,
            "Execution error: Data converison failure for database table ecxpuauxpiudata_1 to ecxpuauxpiudata_2, "
            "Error writing database.");
  EXPECT_EQ(node.traces_with("EcConvert_EcXpuAuxPiuData_1_to_EcXpuAuxPiuData_2 failed during conversion.").size(), 1u);
  EXPECT_FALSE(has_table("EcXpuAuxPiuData_3"));
}

TEST_F(AuxPiuRunTest, AFailingCleanUpStatementStopsConvert) {
  seed_previous_layout();
  AuxPiuSeeds::marker(*this);
  library().fail_statements("delete from EcXpuAuxPiuData_4");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(node.traces_with("EcConvert_EcXpuAuxPiuData_3_to_EcXpuAuxPiuData_4 failed during conversion.").size(), 1u);
  EXPECT_EQ(node.traces_with("Failed to complete a transaction on the new table, error = ").size(), 1u);
  EXPECT_FALSE(has_table("EcXpuAuxPiuData_4")); /* the failed step's table goes with it */
  EXPECT_FALSE(has_table("EcXpuAuxPiuData_5"));
}

/* The sector antennas are read at the first unit that looks for its
** sector's antenna. An antenna table whose query cannot run (it lacks
** externalantenna) thus fails no CONVERT in which no unit looks: the unit
** with its antenna keeps it, the unit of a type that serves no sector gets
** 0. One in which a unit looks fails with a reason that names the table,
** and leaves nothing of the step. */
TEST_F(AuxPiuRunTest, TheAntennaTableIsReadOnlyWhenAUnitLooksForItsSectorsAntenna) {
  struct Case {
    const char *what;
    std::vector<SeedRow> units; /* {froid, auxpiutype, piufroid1, piufroid2, sectorAntennaFroId, additionalinfo} */
    uint16_t result;
    const char *reason;
  };
  const std::vector<SeedRow> noneLooks = {{4, 49170, 0, 0, 17, SECTOR_A}, {5, 49160, 0, 0, -1, 0}};
  std::vector<SeedRow> oneLooks = noneLooks;
  oneLooks.push_back({6, 49157, 0, 0, 0, SECTOR_A});
  const Case cases[] = {
      {"no unit looks", noneLooks, 0, ""},
      {"a unit looks", oneLooks, 1,
       "Execution error: Data conversion failure for database table ecxpuauxpiudata_5 to ecxpuauxpiudata_6, "
       "Error reading lookup table EcNprSectorAntennaData_3."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    stop_service();
    start_case();
    start_service();
    /* {froid, sectorfroid, antennatype, qebexist}: no externalantenna */
    seed("EcNprSectorAntennaData_3",
         sueColumns(sueInt("theclientsuniqueid"), sueInt("sectorFroId"), sueInt("antennatype"), sueInt("qebexist")),
         {{0x58000001, SECTOR_A, 2, 0}});
    seed("EcXpuAuxPiuData_5", layout_of(auxPiuFamily, "EcXpuAuxPiuData_5"), c.units);
    auto cfm = trigger("CONVERT");
    ASSERT_TRUE(cfm);
    EXPECT_EQ(cfm->result, c.result);
    EXPECT_EQ(cfm->reason, c.reason);
    if (c.result == 0) {
      EXPECT_EQ(rows("select theclientsuniqueid, sectorAntennaFroId from EcXpuAuxPiuData_8 order by 1"),
                (std::vector<Row>{{"4", "17"}, {"5", "0"}}));
      EXPECT_EQ(node.traces_with("no such column").size(), 0u);
    } else {
      EXPECT_EQ(node.traces_with("Failed to complete a query on the old table, error = 1, natvie error 1, no such "
                                 "column: externalantenna").size(),
                1u);
      EXPECT_EQ(node.traces_with("EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6 failed during conversion.").size(),
                1u);
      EXPECT_FALSE(has_table("EcXpuAuxPiuData_6"));
    }
  }
}

/* ---- single steps ---- */

struct AuxPiuTest : ConversionTest {
  /* {froid, auxpiutype, piufroid1, piufroid2, sectorAntennaFroId, additionalinfo} */
  void seed_version_5(const std::vector<SeedRow> &rows) {
    seed("EcXpuAuxPiuData_5", layout_of(auxPiuFamily, "EcXpuAuxPiuData_5"), rows);
  }
  std::vector<Row> sector_antennas_of_version_6() {
    return rows("select theclientsuniqueid, sectorAntennaFroId from EcXpuAuxPiuData_6 order by 1");
  }
};

/* The steps with their own presence check name the absent table as the
** database calls it. */
TEST_F(AuxPiuTest, AnAbsentOldTableIsNamedInItsOwnSpelling) {
  EXPECT_TRUE(run(EcConvert_EcNehPiuMgtData_3_to_EcXpuPiuMgtData_1));
  EXPECT_TRUE(run(EcConvert_EcXpuAuxPiuData_3_to_EcXpuAuxPiuData_4));
  EXPECT_TRUE(run(EcConvert_EcXpuAuxPiuData_4_to_EcXpuAuxPiuData_5));
  EXPECT_TRUE(run(EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6));
  EXPECT_TRUE(run(EcConvert_EcXpuAuxPiuData_6_to_EcXpuAuxPiuData_7));
  EXPECT_TRUE(run(EcConvert_EcXpuAuxPiuData_7_to_EcXpuAuxPiuData_8));
  EXPECT_EQ(traced(TE_INFO, "not present in DB, conversion not needed"),
            (std::vector<std::string>{"Source table 'EcNehPiuMgtData_3' not present in DB, conversion not needed",
                                      "Source table 'EcXpuAuxPiuData_3' not present in DB, conversion not needed",
                                      "Source table 'EcXpuAuxPiuData_4' not present in DB, conversion not needed",
                                      "Source table 'EcXpuAuxPiuData_5' not present in DB, conversion not needed",
                                      "Source table 'EcXpuAuxPiuData_6' not present in DB, conversion not needed",
                                      "Source table 'EcXpuAuxPiuData_7' not present in DB, conversion not needed"}));
}

TEST_F(AuxPiuTest, EachUnitServingASectorGetsItsSectorsAntenna) {
  AuxPiuSeeds::sector_antennas(*this);
  seed_version_5({{1, 49157, 0, 0, nullptr, SECTOR_A},  /* no value yet: its sector's antenna */
                  {2, 49159, 0, 0, 0, SECTOR_B},        /* only an external antenna: none, after one was found */
                  {3, 49170, 0, 0, -1, SECTOR_C},       /* two antennas: the last one delivered */
                  {4, 49169, 0, 0, -1, SECTOR_NONE},    /* no antenna at all */
                  {5, 49160, 0, 0, -1, SECTOR_A},       /* a type that serves no sector */
                  {6, 49157, 0, 0, 17, SECTOR_A}});     /* a value already known */
  ASSERT_TRUE(run(EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6)) << reason;
  EXPECT_EQ(sector_antennas_of_version_6(), (std::vector<Row>{{"1", "1476395009"},
                                                              {"2", "0"},
                                                              {"3", "1476395011"},
                                                              {"4", "0"},
                                                              {"5", "0"},
                                                              {"6", "17"}}));
  EXPECT_EQ(traced(TE_DETAIL5, "AUX PIU with froid 1 belongs"),
            std::vector<std::string>{"AUX PIU with froid 1 belongs to the sectorAntenna with froid 1476395009"});
  /* The old table's missing value was filled in first. */
  EXPECT_EQ(rows("select sectorAntennaFroId from EcXpuAuxPiuData_5 where theclientsuniqueid = 1"),
            (std::vector<Row>{{"0"}}));
  size_t antennaQueries = 0;
  for (const std::string &statement : statements())
    if (statement.find("from EcNprSectorAntennaData_3") != std::string::npos) antennaQueries++;
  EXPECT_EQ(antennaQueries, 1u) << "the antennas are read once for all four units that look";
}

TEST_F(AuxPiuTest, WithoutTheSectorAntennaTableTheUnitsKeepWhatTheyHad) {
  seed_version_5({{1, 49169, 0, 0, -1, SECTOR_A}, {2, 49157, 0, 0, nullptr, SECTOR_A}, {3, 49160, 0, 0, -1, 0}});
  ASSERT_TRUE(run(EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6)) << reason;
  EXPECT_EQ(sector_antennas_of_version_6(), (std::vector<Row>{{"1", "-1"}, {"2", "0"}, {"3", "0"}}));
  /* Looked for once per step, not once per unit. */
  EXPECT_EQ(traced(TE_INFO, "Source table EcNprSectorAntennaData_3 not present in DB").size(), 1u);
}

TEST_F(AuxPiuTest, ALookupThatCanNotReadTheAntennaTableFailsTheStep) {
  AuxPiuSeeds::sector_antennas(*this);
  seed_version_5({{1, 49157, 0, 0, 0, SECTOR_A}});
  library().fail_statements("from EcNprSectorAntennaData_3");
  EXPECT_FALSE(run(EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a query on the old table, error = ").size(), 1u);
  /* No unit is written with a sector antenna that was never looked up. */
  EXPECT_FALSE(has_table("EcXpuAuxPiuData_6"));
}

/* An antenna row that cannot be read fails the step only when a unit looks
** for its sector's antenna: the antennas are read once for all units, but
** a row nobody looks for costs nothing, and a row whose sector cannot be
** read belongs to no sector. The antenna table is one made without a key,
** so that its FRO ids may be NULL. */
TEST_F(AuxPiuTest, AnUnreadableAntennaFailsTheStepOnlyWhenAUnitLooksForIt) {
  struct Case {
    const char *what;
    SeedRow antenna;   /* {froid, sectorfroid, externalantenna, antennatype}, beside SECTOR_A's antenna */
    const char *fault; /* the step fails with this trace; null: it converts */
  };
  const Case cases[] = {
      {"no FRO id, a sector no unit serves", {nullptr, SECTOR_NONE, 0, 2}, nullptr},
      {"FRO id no number, a sector no unit serves", {"x", SECTOR_NONE, 0, 2}, nullptr},
      {"sector no number", {0x58000005, "x", 0, 2}, nullptr},
      {"no FRO id, the sector of a unit that has its antenna", {nullptr, SECTOR_C, 0, 2}, nullptr},
      {"no FRO id, the sector of a unit of a type that serves none", {nullptr, SECTOR_B, 0, 2}, nullptr},
      {"no FRO id, the sector of a unit that looks", {nullptr, SECTOR_A, 0, 2},
       "Error when copying theclientsuniqueid column, error = 8"},
      {"FRO id no number, the sector of a unit that looks", {"x", SECTOR_A, 0, 2},
       "Error when copying theclientsuniqueid column, error = 10"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    seed_unkeyed("EcNprSectorAntennaData_3", layout_of(sectorAntennaFamily, "EcNprSectorAntennaData_3"),
                 {{0x58000001, SECTOR_A, 0, 2}, c.antenna});
    seed_version_5({{1, 49157, 0, 0, 0, SECTOR_A},    /* looks for its sector's antenna */
                    {2, 49157, 0, 0, 17, SECTOR_C},   /* has its antenna: no lookup */
                    {3, 49160, 0, 0, -1, SECTOR_B}}); /* serves no sector: no lookup */
    if (c.fault == nullptr) {
      ASSERT_TRUE(run(EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6)) << reason;
      EXPECT_EQ(sector_antennas_of_version_6(), (std::vector<Row>{{"1", "1476395009"}, {"2", "17"}, {"3", "0"}}));
      EXPECT_EQ(traced(TE_ERROR, "Error when copying"), std::vector<std::string>{});
    } else {
      EXPECT_FALSE(run(EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6));
      EXPECT_EQ(traced(TE_ERROR, "Error when copying"), std::vector<std::string>{c.fault});
      /* No unit is written with a sector antenna that could not be worked out. */
      EXPECT_FALSE(has_table("EcXpuAuxPiuData_6"));
    }
  }
}

TEST_F(AuxPiuTest, AFailedUpdateOfTheOldTableStopsTheStepBeforeItConverts) {
  seed_version_5({{1, 49157, 0, 0, nullptr, SECTOR_A}});
  library().fail_statements("update EcXpuAuxPiuData_5");
  EXPECT_FALSE(run(EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6));
  library().fail_statements("");
  EXPECT_FALSE(has_table("EcXpuAuxPiuData_6"));
}

TEST_F(AuxPiuTest, ALongTableConvertsCompletelyIntoTheNewestVersion) {
  std::vector<SeedRow> units;
  for (int id = 1; id <= 130; id++) units.push_back({id, AUX_PIU_TYPE_RRU, 100 + id});
  seed("EcXpuAuxPiuData_7", layout_of(auxPiuFamily, "EcXpuAuxPiuData_7"), units);
  ASSERT_TRUE(run(EcConvert_EcXpuAuxPiuData_7_to_EcXpuAuxPiuData_8)) << reason;
  EXPECT_EQ(rows("select count(*), min(theclientsuniqueid), max(theclientsuniqueid) from EcXpuAuxPiuData_8 "
                 "where piufroid1 = theclientsuniqueid + 100 and isSharedWithExternalMe = -1"),
            (std::vector<Row>{{"130", "1", "130"}}));
}

TEST_F(AuxPiuTest, TheOldestLinkGivesEachHubUnitItsPosition) {
  /* {froid, auxpiutype, piufroid1, piufroid2, additionalinfo, hdlcaddress} */
  seed("EqcNehAuxPiuData_7", layout_of(auxPiuFamily, "EqcNehAuxPiuData_7"),
       {{1, 49167}, {2, 49168}, {3, 49165}, {4, 49166, 0, 0, 0, 48}, {5, 49166, 0, 0, 0, 49},
        {6, 49166, 0, 0, 0, 51}, {7, 49166, 0, 0, 0, 52}, {8, 49166, 0, 0, 0, 50}, {9, 49157, 0, 0, 0, 48}});
  ASSERT_TRUE(run(ecConvert_EqcNehAuxPiuData_7_to_EcNehAuxPiuData_8)) << reason;
  EXPECT_EQ(rows("select theclientsuniqueid, hubposition from EcNehAuxPiuData_8 order by 1"),
            (std::vector<Row>{{"1", "A"}, {"2", "B"}, {"3", "J"}, {"4", "E"}, {"5", "D"}, {"6", "G"}, {"7", "F"},
                              {"8", "NA"}, {"9", "NA"}}));
  EXPECT_EQ(traced(TE_ERROR, "hdlcAddress out of range").size(), 1u);
}

TEST_F(AuxPiuTest, TheOldestFinishStepsSayWhatTheyDropped) {
  seed("EqcNehAuxPiuData_7", layout_of(auxPiuFamily, "EqcNehAuxPiuData_7"), {{1}});
  seed("EqcNehPiuMgtData_1", layout_of(auxPiuFamily, "EqcNehPiuMgtData_1"), {{1}});
  seed("EcNehPiuMgtData_2", layout_of(auxPiuFamily, "EcNehPiuMgtData_2"), {{1}});
  EXPECT_TRUE(run(eqcFinish_EqcNehAuxPiuData_7));
  EXPECT_TRUE(run(ecFinish_EqcNehPiuMgtData_1));
  EXPECT_TRUE(run(ecFinish_EcNehPiuMgtData_2));
  EXPECT_EQ(traced(TE_INFO, "Deleted table"),
            (std::vector<std::string>{"Deleted table 'EqcNehAuxPiuData_7'", "Deleted table 'EqcNehPiuMgtData_1'",
                                      "Deleted table 'EcNehPiuMgtData_2'"}));
  EXPECT_EQ(table_names(), std::vector<std::string>{});
}

}  // namespace
