/*
** Sector antenna tables: SET_ANTENNA_DATA and SET_QEB through Vesmar's own
** service process and request table, the rows they write from the
** request's elements, their answer before the disconnect, and their bad
** input.
*/
#include <gtest/gtest.h>

#include "equipment_requests.h"
#include "sector_antenna_tables.h"

using namespace conversion_test;
using equipment_test::EquipmentRequestTest;

namespace {

// Each rule names the columns the step adds: version 2 adds sectorfroid, externalantenna and
// antennatype, as the table_columns check below shows, and version 3 adds qebexist.
CONVERSION_FAMILY_CHECKS(SectorAntennaFamily, sectorAntennaFamily, {.rules = {
    {"EcConvert_EcNprSectorAntennaData_1_to_EcNprSectorAntennaData_2",
     {"sectorfroid", "externalantenna", "antennatype"}},
    {"EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3", {"qebexist"}},
}});

/* The FRO ids the sector antenna creation gives: 0x58000000 + index. */
constexpr int32_t SA0 = 0x58000000;
constexpr int32_t SA1 = 0x58000001;
constexpr int32_t SA2 = 0x58000002;

// The helper seeds any version of the sector antenna table with the layout the family gives for
// that version.
struct SectorAntennaRequestTest : EquipmentRequestTest {
  void seed_antennas(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(sectorAntennaFamily, table), rows);
  }
};

// Each element is four words after the count. Only the first element naming an antenna is applied,
// and an antenna no element names keeps zeros.
TEST_F(SectorAntennaRequestTest, AntennaDataFillsTheNamedAntennasFromTheirFirstElement) {
  seed_antennas("EcNprSectorAntennaData_1", {{SA0}, {SA1}, {SA2}});
  /* n, then {sectorAntennaFroId, sectorFroId, externalAntenna, antennaType}; SA0 twice, SA2 not at all */
  auto response = request(MPSW_TA_AUE_SET_ANTENNA_DATA_REQ,
                          {3, SA0, 0x10000, 0, 3, SA1, 0x20000, 1, 5, SA0, 0x30000, 1, 7});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_EQ(response->size, 8u);
  // This request answers while the connection is still up, whereas CREATE_SA answers after the
  // disconnect.
  EXPECT_TRUE(response->connectedAtAnswer); /* answered before the disconnect */
  EXPECT_EQ(table_columns("EcNprSectorAntennaData_2"),
            (std::vector<std::string>{"theclientsuniqueid", "sectorfroid", "externalantenna", "antennatype"}));
  // The first SA0 element, 0x10000 (65536), is applied and the later 0x30000 is ignored. SA1 gets
  // 0x20000 (131072), and SA2, which no element names, gets 0, 0, 0.
  EXPECT_EQ(table_rows("EcNprSectorAntennaData_2"), (std::vector<Row>{{"1476395008", "65536", "0", "3"},
                                                                      {"1476395009", "131072", "1", "5"},
                                                                      {"1476395010", "0", "0", "0"}}));
  // Only three traces appear for SA0, one per field of its first element. They must match the
  // traced text exactly as written, spelling included.
  EXPECT_EQ(traced(TE_DETAIL5, "SectorAntenna froid 1476395008 got new"),
            (std::vector<std::string>{"SectorAntenna froid 1476395008 got new sectorFroId 65536",
                                      "SectorAntenna froid 1476395008 got new valoe of externalAntenna 0",
                                      "SectorAntenna froid 1476395008 got new valoe of antennaType 3"}));
  EXPECT_EQ(node.traces_with("MPSW_TA_AUE_SET_ANTENNA_DATA_RSP sent with result = 0").size(), 1u);
}

// The elements are bare FRO ids. A named antenna that exists gets qebexist 1, every other row gets
// 0, and an id with no row is passed over without an error.
TEST_F(SectorAntennaRequestTest, QebMarksTheNamedAntennasOnly) {
  seed_antennas("EcNprSectorAntennaData_2", {{SA0, 0x10000, 0, 3}, {SA1, 0x20000, 1, 5}});
  auto response = request(MPSW_TA_AUE_SET_QEB_REQ, {2, SA1, SA2}); /* SA2 is not in the table */
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_TRUE(response->connectedAtAnswer);
  EXPECT_EQ(table_rows("EcNprSectorAntennaData_3"),
            (std::vector<Row>{{"1476395008", "65536", "0", "3", "0"}, {"1476395009", "131072", "1", "5", "1"}}));
  // Only one update is traced, so the id missing from the table (SA2) produced no trace.
  EXPECT_EQ(traced(TE_DETAIL5, "Updated SectorAntenna"),
            std::vector<std::string>{"Updated SectorAntenna froid 1476395009 with value qebExist=1"});
}

// A count of zero still converts the table, and every antenna gets qebexist 0.
TEST_F(SectorAntennaRequestTest, QebWithoutElementsGivesNoAntennaAQeb) {
  seed_antennas("EcNprSectorAntennaData_2", {{SA0, 0x10000, 0, 3}, {SA1, 0x20000, 1, 5}});
  auto response = request(MPSW_TA_AUE_SET_QEB_REQ, {0});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_EQ(table_rows("EcNprSectorAntennaData_3"),
            (std::vector<Row>{{"1476395008", "65536", "0", "3", "0"}, {"1476395009", "131072", "1", "5", "0"}}));
}

/* Requests that can not be served change nothing and answer result 1; a
** request whose table is not there has nothing to convert. */
TEST_F(SectorAntennaRequestTest, BadInputIsAnsweredWithoutAChange) {
  struct Case {
    const char *what;
    SIGSELECT number;
    std::vector<int32_t> words;
    int32_t result;
  };
  // Count mismatches and negative counts answer 1. The last case answers 0 because only version 1
  // is seeded, so the QEB step has no source table and nothing to do.
  const std::vector<Case> cases = {
      {"two antennas announced, one sent", MPSW_TA_AUE_SET_ANTENNA_DATA_REQ, {2, SA0, 0x10000, 0, 3}, 1},
      {"a negative count", MPSW_TA_AUE_SET_ANTENNA_DATA_REQ, {-1, SA0, 0x10000, 0, 3}, 1},
      {"a QEB list longer than its signal", MPSW_TA_AUE_SET_QEB_REQ, {3, SA0}, 1},
      {"no version-2 table for the QEBs", MPSW_TA_AUE_SET_QEB_REQ, {1, SA0}, 0},
  };
  seed_antennas("EcNprSectorAntennaData_1", {{SA0}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto response = request(c.number, c.words);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, std::vector<int32_t>{c.result});
    // Names come back in lowercase, and only the seeded version 1 table remains after every case.
    EXPECT_EQ(table_names(), std::vector<std::string>{"ecnprsectorantennadata_1"});
  }
}

TEST_F(SectorAntennaRequestTest, AFailedWriteIsAnsweredWithResultOneAndKeepsTheOldTable) {
  seed_antennas("EcNprSectorAntennaData_2", {{SA0, 0x10000, 0, 3}});
  // Failing the insert into version 3 makes the QEB step fail after its target table was started.
  library().fail_statements("insert into ecnprsectorantennadata_3");
  auto response = request(MPSW_TA_AUE_SET_QEB_REQ, {1, SA0});
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{1});
  // The source version 2 rows remain exactly as seeded, so the request can be sent again.
  EXPECT_EQ(table_rows("EcNprSectorAntennaData_2"), (std::vector<Row>{{"1476395008", "65536", "0", "3"}}));
  // The step reports a return value of 0, and the request turns that into answer result 1.
  EXPECT_EQ(node.traces_with("EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3 returned: 0").size(), 1u);
}

}  // namespace
