/*
** External TMA tables: the chain through Vesmar's own CONVERT and FINISH
** runs, and the internal sector antenna each TMA without antenna gets from
** the sector antenna table.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "sector_antenna_tables.h"
#include "tma_tables.h"

using namespace conversion_test;

namespace {

CONVERSION_FAMILY_CHECKS(ExternalTmaFamily, externalTmaFamily, {.rules = {
    {"EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4", {"sectorAntennaFroId"}},
}});

constexpr int32_t SECTOR_A = 0x30000;    /* one antenna, not external */
constexpr int32_t SECTOR_B = 0x40000;    /* only an external antenna */
constexpr int32_t SECTOR_C = 0x50000;    /* two antennas, not external */
constexpr int32_t SECTOR_NONE = 0x60000; /* no antenna */

void seed_sector_antennas(ConversionTest &test) {
  /* {froid, sectorfroid, externalantenna, antennatype, qebexist} */
  test.seed("EcNprSectorAntennaData_3", layout_of(sectorAntennaFamily, "EcNprSectorAntennaData_3"),
            {{0x58000000, SECTOR_B, 1, 2}, {0x58000001, SECTOR_A, 0, 2}, {0x58000002, SECTOR_C, 0, 2},
             {0x58000003, SECTOR_C, 0, 2}});
}

/* The queries of the sector antenna table among the statements. */
size_t antennaTableQueries(const std::vector<std::string> &statements) {
  size_t queries = 0;
  for (const std::string &statement : statements)
    if (statement.find("from EcNprSectorAntennaData_3") != std::string::npos) queries++;
  return queries;
}

struct TmaRunTest : ConversionRunTest {};

TEST_F(TmaRunTest, ConvertBringsTheOldestTableToTheNewestAndFinishKeepsOnlyIt) {
  seed_sector_antennas(*this);
  /* {froid, sectorfroid, internalpower, dlattenuation, ulgain, dltrafficdelaya, dltrafficdelayb,
  **  ultrafficdelaya, ultrafficdelayb}, then the defaults */
  seed("EqcNprExternalTmaData_2", layout_of(externalTmaFamily, "EqcNprExternalTmaData_2"),
       {{0x800, SECTOR_A, 1, 2, 3, 4, 5, 6, 7}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_columns("EcNprExternalTmaData_5"),
            (std::vector<std::string>{"theclientsuniqueid", "sectorfroid", "sectorAntennaFroId", "internalpower",
                                      "dlattenuation", "ulgain", "dltrafficdelaya", "dltrafficdelayb",
                                      "ultrafficdelaya", "ultrafficdelayb", "currentlowlima", "currentlowlimb",
                                      "currenthighlima", "currenthighlimb", "tmadegradedsupported",
                                      "supervisionType", "dcVoltage"}));
  EXPECT_EQ(table_rows("EcNprExternalTmaData_5"),
            (std::vector<Row>{{"2048", "196608", "1476395009", "1", "2", "3", "4", "5", "6", "7", "50", "50", "180",
                               "180", "1", "0", "0"}}));
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_names(), (std::vector<std::string>{"ecnprexternaltmadata_5", "ecnprsectorantennadata_3", "scccemzbtdbid_4"}));
}

TEST_F(TmaRunTest, AFailedUpdateOfTheOldTableStopsConvert) {
  seed("EcNprExternalTmaData_3", layout_of(externalTmaFamily, "EcNprExternalTmaData_3"), {{0x800, SECTOR_A, nullptr}});
  library().fail_statements("update EcNprExternalTmaData_3");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(node.traces_with("EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4 failed during "
                             "conversion.").size(),
            1u);
  EXPECT_FALSE(has_table("EcNprExternalTmaData_4"));
}

/* ---- the sector antenna of a TMA ---- */

struct TmaTest : ConversionTest {
  /* {froid, sectorfroid, sectorAntennaFroId} */
  void seed_version_3(const std::vector<SeedRow> &rows) {
    seed("EcNprExternalTmaData_3", layout_of(externalTmaFamily, "EcNprExternalTmaData_3"), rows);
  }
  std::vector<Row> sector_antennas_of_version_4() {
    return rows("select theclientsuniqueid, sectorAntennaFroId from EcNprExternalTmaData_4 order by 1");
  }
};

TEST_F(TmaTest, EachTmaWithoutAntennaGetsTheInternalAntennaOfItsSector) {
  seed_sector_antennas(*this);
  seed_version_3({{1, SECTOR_A, nullptr},  /* no value: 0 first, then its sector's antenna */
                  {2, SECTOR_C, -1},       /* two internal antennas: the last one delivered */
                  {3, SECTOR_NONE, 0},     /* no antenna, after one was found: 0 */
                  {4, SECTOR_B, 0},        /* only an external antenna: 0 */
                  {5, SECTOR_A, 17}});     /* a value already known: kept, no lookup */
  ASSERT_TRUE(run(EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4)) << reason;
  EXPECT_EQ(sector_antennas_of_version_4(),
            (std::vector<Row>{{"1", "1476395009"}, {"2", "1476395011"}, {"3", "0"}, {"4", "0"}, {"5", "17"}}));
  EXPECT_EQ(traced(TE_DETAIL5, "Ext Tma with froid"),
            (std::vector<std::string>{"Ext Tma with froid 1 belongs to the sectorAntenna with froid 1476395009",
                                      "Ext Tma with froid 2 belongs to the sectorAntenna with froid 1476395011",
                                      "Ext Tma with froid 3 belongs to the sectorAntenna with froid 0",
                                      "Ext Tma with froid 4 belongs to the sectorAntenna with froid 0"}));
  EXPECT_EQ(rows("select sectorAntennaFroId from EcNprExternalTmaData_3 where theclientsuniqueid = 1"),
            (std::vector<Row>{{"0"}}));
  EXPECT_EQ(antennaTableQueries(statements()), 1u) << "the antennas are read once for all four TMAs that look";
}

TEST_F(TmaTest, WithoutTheSectorAntennaTableTheTmasKeepWhatTheyHad) {
  seed_version_3({{1, SECTOR_A, -1}, {2, SECTOR_A, nullptr}});
  ASSERT_TRUE(run(EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4)) << reason;
  EXPECT_EQ(sector_antennas_of_version_4(), (std::vector<Row>{{"1", "-1"}, {"2", "0"}}));
  /* Looked for once per step, not once per unit. */
  EXPECT_EQ(traced(TE_INFO, "Source table EcNprSectorAntennaData_3 not present in DB").size(), 1u);
}

TEST_F(TmaTest, AFailedLookupFailsTheStep) {
  seed_sector_antennas(*this);
  seed_version_3({{1, SECTOR_A, 0}});
  library().fail_statements("from EcNprSectorAntennaData_3");
  EXPECT_FALSE(run(EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a query on the old table, error = ").size(), 1u);
  /* No TMA is written with an antenna that was never looked up. */
  EXPECT_FALSE(has_table("EcNprExternalTmaData_4"));
}

/* The antennas are read at the first TMA that looks for its sector's: an
** antenna table whose query cannot run (it lacks externalantenna) fails
** only a step in which a TMA looks, with a reason that names the table. */
TEST_F(TmaTest, TheAntennaTableIsReadOnlyWhenATmaLooksForItsSectorsAntenna) {
  struct Case {
    const char *what;
    std::vector<SeedRow> tmas; /* {froid, sectorfroid, sectorAntennaFroId} */
    const char *reason;        /* the step fails with it; null: it converts */
  };
  const Case cases[] = {
      {"no TMA looks", {{1, SECTOR_A, 17}}, nullptr},
      {"a TMA looks", {{1, SECTOR_A, 17}, {2, SECTOR_A, -1}},
       "Execution error: Data conversion failure for database table ecnprexternaltmadata_3 to "
       "ecnprexternaltmadata_4, Error reading lookup table EcNprSectorAntennaData_3."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    /* {froid, sectorfroid, antennatype}: no externalantenna */
    seed("EcNprSectorAntennaData_3", sueColumns(sueInt("theclientsuniqueid"), sueInt("sectorFroId"), sueInt("antennatype")),
         {{0x58000001, SECTOR_A, 2}});
    seed_version_3(c.tmas);
    if (c.reason == nullptr) {
      ASSERT_TRUE(run(EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4)) << reason;
      EXPECT_EQ(sector_antennas_of_version_4(), (std::vector<Row>{{"1", "17"}}));
      EXPECT_EQ(antennaTableQueries(statements()), 0u);
    } else {
      EXPECT_FALSE(run(EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4));
      EXPECT_STREQ(reason, c.reason);
      EXPECT_FALSE(has_table("EcNprExternalTmaData_4"));
    }
  }
}

/* The TMAs share the AUX PIUs' read of the antennas: an antenna row that
** cannot be read fails the step only when a TMA looks for its sector's
** antenna. The antenna table is one made without a key, so that its FRO
** ids may be NULL. */
TEST_F(TmaTest, AnAntennaWithoutFroIdFailsTheStepOnlyWhenATmaLooksForIt) {
  struct Case {
    const char *what;
    int32_t sector;    /* of an internal antenna without FRO id, beside SECTOR_A's antenna */
    const char *fault; /* the step fails with this trace; null: it converts */
  };
  const Case cases[] = {
      {"a sector without TMA", SECTOR_NONE, nullptr},
      {"the sector of a TMA that has its antenna", SECTOR_C, nullptr},
      {"the sector of a TMA that looks", SECTOR_A, "Error when copying theclientsuniqueid column, error = 8"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    seed_unkeyed("EcNprSectorAntennaData_3", layout_of(sectorAntennaFamily, "EcNprSectorAntennaData_3"),
                 {{0x58000001, SECTOR_A, 0, 2}, {nullptr, c.sector, 0, 2}});
    seed_version_3({{1, SECTOR_A, 0}, {2, SECTOR_C, 17}}); /* 1 looks, 2 has its antenna */
    if (c.fault == nullptr) {
      ASSERT_TRUE(run(EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4)) << reason;
      EXPECT_EQ(sector_antennas_of_version_4(), (std::vector<Row>{{"1", "1476395009"}, {"2", "17"}}));
      EXPECT_EQ(traced(TE_ERROR, "Error when copying"), std::vector<std::string>{});
    } else {
      EXPECT_FALSE(run(EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4));
      EXPECT_EQ(traced(TE_ERROR, "Error when copying"), std::vector<std::string>{c.fault});
      EXPECT_FALSE(has_table("EcNprExternalTmaData_4"));
    }
  }
}

TEST_F(TmaTest, TheStepsWithTheirOwnCheckNameTheAbsentTable) {
  EXPECT_TRUE(run(EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4));
  EXPECT_TRUE(run(EcConvert_EcNprExternalTmaData_4_to_EcNprExternalTmaData_5));
  EXPECT_EQ(traced(TE_INFO, "not present in DB, conversion not needed"),
            (std::vector<std::string>{
                "Source table 'EcNprExternalTmaData_3' not present in DB, conversion not needed",
                "Source table 'EcNprExternalTmaData_4' not present in DB, conversion not needed"}));
}

}  // namespace
