/*
** RET profile tables: the family checks, every row of the value tables of
** versions 1 and 3 (blanks taken from the "other" row), the fixed RET type
** 4 profile, the corrections of version 2, the rows every version leaves
** alone, the whole chain, and the entry texts as given.
**
** The expected profiles are written out as literal rows, worked out from
** the value tables as given for each version (blanks filled in, retParam8
** 64).
*/
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "conversion_kit.h"
#include "ret_profile_tables.h"

using namespace conversion_test;

namespace {

const std::vector<std::string> kEveryProfileRule = {
    "retType",   "antennaType", "minTilt",   "maxTilt",   "retParam1", "retParam2", "retParam3",
    "retParam4", "retParam5",   "retParam6", "retParam7", "retParam8", "checksum"};

CONVERSION_FAMILY_CHECKS(RetProfileFamily, retProfileFamily, {.rules = {
    {"Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1", kEveryProfileRule},
    {"Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2",
     {"retType", "antennaType", "retParam1", "retParam2"}},
    {"Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3", kEveryProfileRule},
}});

/* minTilt, maxTilt, retParam1 to retParam8, checksum. */
using Profile = std::array<int, 11>;

/* What version 1 writes for RET type 0, by antenna type. */
const std::map<int, Profile> kVersion1 = {
    {1, {0, 100, 9507, 7964, 7197, 7970, 8738, 8737, 8486, 64, 1135}},
    {2, {0, 80, 7196, 7193, 5397, 5397, 6428, 7196, 8481, 64, 38116}},
    {3, {0, 60, 5911, 5137, 4367, 4369, 4628, 5142, 5911, 64, 18601}},
    {4, {0, 80, 7452, 5915, 6941, 7709, 6938, 7196, 6679, 64, 8640}},
    {5, {0, 60, 7960, 5652, 5140, 4883, 4884, 5140, 4112, 64, 27597}},
    {6, {0, 80, 3596, 3857, 8986, 5677, 8986, 6685, 8481, 64, 24055}},
    {7, {0, 100, 7198, 11055, 6167, 5915, 6939, 7457, 8496, 64, 45336}},
    {8, {0, 120, 6950, 10278, 10018, 8741, 10274, 10282, 14142, 64, 15817}},
    {9, {0, 100, 3600, 4379, 10024, 10802, 11560, 10277, 7967, 64, 55767}},
    {10, {0, 150, 7512, 17204, 10800, 12334, 12336, 11569, 14390, 64, 5216}},
    {11, {0, 100, 4375, 9646, 8481, 8481, 8481, 7713, 10022, 64, 24259}},
    {12, {0, 100, 4897, 9506, 7459, 8996, 9511, 8478, 10526, 64, 56203}},
    {13, {0, 140, 8480, 8493, 13878, 16953, 15158, 12850, 10532, 64, 19696}},
    {14, {0, 100, 7966, 6943, 8486, 10278, 9761, 7971, 7969, 64, 23941}},
    {15, {0, 70, 5912, 4883, 5402, 7197, 6683, 6679, 5396, 64, 4854}},
    {16, {0, 120, 15134, 10535, 11054, 11056, 10542, 11043, 8733, 64, 47794}},
    {17, {5, 125, 4631, 7461, 10290, 11573, 12336, 12334, 10279, 64, 21342}},
    {18, {25, 95, 2572, 5657, 5916, 7452, 6426, 6425, 6425, 64, 12211}},
    {19, {0, 80, 7452, 5915, 6941, 7709, 6938, 7196, 6679, 64, 8640}},
};
/* Version 1, RET type 0, an antenna type below 20 without a row of its own. */
const Profile kVersion1Other = {0, 100, 7452, 5915, 6941, 7709, 6938, 7196, 6679, 64, 8640};
/* Version 1, RET type 4 with antenna type 1. */
const Profile kVersion1Ret4Antenna1 = {0, 100, 100, 9302, 0, 0, 0, 0, 914, 1616, 776};

/* What version 3 writes for RET type 0, by antenna type. */
const std::map<int, Profile> kVersion3 = {
    {6, {0, 100, 5656, 7197, 7975, 11568, 11812, 8990, 6940, 64, 26922}},
    {20, {40, 140, 2833, 5912, 9263, 12083, 12836, 8995, 8733, 64, 18869}},
    {21, {0, 140, 4115, 9007, 13878, 16975, 17974, 13868, 10531, 64, 55424}},
    {22, {40, 120, 773, 4376, 7717, 10795, 11298, 6682, 4886, 64, 45103}},
    {23, {0, 80, 5140, 5658, 8229, 10022, 8223, 6676, 5138, 64, 48325}},
    {24, {0, 120, 2856, 11306, 9513, 10024, 10028, 10023, 10037, 64, 61465}},
    {25, {0, 140, 4899, 13107, 14905, 15672, 13874, 11816, 9252, 64, 8832}},
    {26, {20, 140, 6682, 7199, 10371, 14919, 13106, 12066, 7710, 64, 39007}},
    {27, {20, 100, 4372, 6171, 6683, 6683, 6683, 6687, 7194, 64, 9464}},
    {28, {0, 140, 3086, 7219, 14905, 17985, 17983, 12081, 11297, 64, 21141}},
    {29, {0, 140, 8230, 12345, 13872, 12595, 13108, 12593, 11310, 64, 49789}},
    {30, {0, 120, 6438, 13097, 10533, 10280, 10281, 9768, 11050, 64, 56546}},
};

/* A stored row: {id, RET type, antenna type, profile}. */
SeedRow stored(int id, int retType, int antennaType, const Profile &p) {
  SeedRow row = {id, retType, antennaType};
  for (int value : p) row.push_back(value);
  return row;
}

Row expected(int id, int retType, int antennaType, const Profile &p) {
  Row row = {std::to_string(id), std::to_string(retType), std::to_string(antennaType)};
  for (int value : p) row.push_back(std::to_string(value));
  return row;
}

/* Values no table holds, so that a kept value shows. */
Profile marker(int id) {
  Profile p{};
  for (size_t i = 0; i < p.size(); i++) p[i] = 90000 + id * 100 + static_cast<int>(i);
  return p;
}

/* A row of a version's cases: the type pair and the profile the step
** writes, or nothing when the row keeps what it had. */
struct Case {
  int retType;
  int antennaType;
  std::optional<Profile> becomes;
};

struct RetProfileTest : ConversionTest {
  void seed_profiles(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(retProfileFamily, table), rows);
  }
};

/* Seeds one marked row per case into the step's old table, runs the step
** and compares each row with the case's profile or its marker. */
void check_cases(RetProfileTest &test, const std::string &from, SueStep step, const std::string &to,
                 const std::vector<Case> &cases) {
  std::vector<SeedRow> rows;
  std::vector<Row> want;
  int id = 1;
  for (const Case &c : cases) {
    rows.push_back(stored(id, c.retType, c.antennaType, marker(id)));
    want.push_back(expected(id, c.retType, c.antennaType, c.becomes.value_or(marker(id))));
    id++;
  }
  test.seed_profiles(from, rows);
  ASSERT_TRUE(test.run(step)) << test.reason;
  EXPECT_EQ(test.table_rows(to), want);
}

TEST_F(RetProfileTest, Version1WritesEveryRowOfItsTable) {
  std::vector<Case> cases;
  for (const auto &[antenna, profile] : kVersion1) cases.push_back({0, antenna, profile});
  for (int antenna : {-3, -1, 0}) cases.push_back({0, antenna, kVersion1Other});
  for (int antenna : {20, 31}) cases.push_back({0, antenna, std::nullopt});
  cases.push_back({4, 1, kVersion1Ret4Antenna1});
  for (int antenna : {0, 2, 19, 20}) cases.push_back({4, antenna, std::nullopt});
  for (int retType : {1, 3, 5, -1}) cases.push_back({retType, 1, std::nullopt});
  check_cases(*this, "LrsRcRfapRetHandlerC_3_1", Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1,
              "SccRcRetProfileHandlerC_1", cases);
}

TEST_F(RetProfileTest, Version1CasesAsTheyAreGiven) {
  Profile ones;
  ones.fill(1);
  seed_profiles("LrsRcRfapRetHandlerC_3_1",
                {stored(5, 0, 18, ones), stored(6, 0, 0, ones), stored(7, 0, 4, ones), stored(8, 0, 25, ones),
                 stored(9, 4, 2, ones)});
  ASSERT_TRUE(run(Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1));
  EXPECT_EQ(table_rows("SccRcRetProfileHandlerC_1"),
            (std::vector<Row>{
                expected(5, 0, 18, {25, 95, 2572, 5657, 5916, 7452, 6426, 6425, 6425, 64, 12211}),
                expected(6, 0, 0, {0, 100, 7452, 5915, 6941, 7709, 6938, 7196, 6679, 64, 8640}),
                /* antenna type 4 has a row of its own: maxTilt 80, the rest from "other" */
                expected(7, 0, 4, {0, 80, 7452, 5915, 6941, 7709, 6938, 7196, 6679, 64, 8640}),
                expected(8, 0, 25, ones),
                expected(9, 4, 2, ones),
            }));
}

TEST_F(RetProfileTest, Version2CorrectsTwoValues) {
  const Profile ten = {0, 150, 7512, 17204, 10800, 12334, 12336, 11569, 14390, 64, 5216};
  const Profile tenCorrected = {0, 150, 7212, 17204, 10800, 12334, 12336, 11569, 14390, 64, 5216};
  const Profile tenOff = {0, 150, 7513, 17204, 10800, 12334, 12336, 11569, 14390, 64, 5216};
  /* antenna type 10 with the retParam2 that is wrong only for 11 */
  const Profile tenWith9646 = {0, 150, 7512, 9646, 10800, 12334, 12336, 11569, 14390, 64, 5216};
  const Profile tenWith9646Corrected = {0, 150, 7212, 9646, 10800, 12334, 12336, 11569, 14390, 64, 5216};
  const Profile eleven = {0, 100, 4375, 9646, 8481, 8481, 8481, 7713, 10022, 64, 24259};
  const Profile elevenCorrected = {0, 100, 4375, 6946, 8481, 8481, 8481, 7713, 10022, 64, 24259};
  /* antenna type 11 with the retParam1 that is wrong only for 10 */
  const Profile elevenWith7512 = {0, 100, 7512, 9646, 8481, 8481, 8481, 7713, 10022, 64, 24259};
  const Profile elevenWith7512Corrected = {0, 100, 7512, 6946, 8481, 8481, 8481, 7713, 10022, 64, 24259};
  seed_profiles("SccRcRetProfileHandlerC_1",
                {stored(1, 0, 10, ten), stored(2, 0, 10, tenOff), stored(3, 0, 11, eleven), stored(4, 4, 10, ten),
                 stored(5, 4, 11, eleven), stored(6, 0, 10, tenWith9646), stored(7, 0, 11, elevenWith7512)});
  ASSERT_TRUE(run(Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2));
  EXPECT_EQ(table_rows("SccRcRetProfileHandlerC_2"),
            (std::vector<Row>{expected(1, 0, 10, tenCorrected), expected(2, 0, 10, tenOff),
                              expected(3, 0, 11, elevenCorrected), expected(4, 4, 10, ten),
                              expected(5, 4, 11, eleven), expected(6, 0, 10, tenWith9646Corrected),
                              expected(7, 0, 11, elevenWith7512Corrected)}));
  EXPECT_EQ(traced(TE_ENTRY, "Convert__SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2").size(), 1u);
}

TEST_F(RetProfileTest, Version3WritesEveryRowOfItsTable) {
  std::vector<Case> cases;
  for (int antenna = 0; antenna <= 32; antenna++) {
    auto row = kVersion3.find(antenna);
    cases.push_back({0, antenna, row != kVersion3.end() ? std::optional<Profile>(row->second) : std::nullopt});
  }
  for (int antenna : {6, 20, 30}) cases.push_back({4, antenna, std::nullopt});
  check_cases(*this, "SccRcRetProfileHandlerC_2", Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3,
              "SccRcRetProfileHandlerC_3", cases);
  /* Antenna type 27 gets retParam3, retParam4 and retParam5 all 6683. */
  Row row27 = table_rows("SccRcRetProfileHandlerC_3")[27];
  EXPECT_EQ(row27[2], "27");
  EXPECT_EQ((Row{row27[7], row27[8], row27[9]}), (Row{"6683", "6683", "6683"}));
}

TEST_F(RetProfileTest, TheChainAppliesEachVersionInTurn) {
  Profile ones;
  ones.fill(1);
  std::vector<SeedRow> rows;
  for (int antenna : {6, 10, 11, 18, 22}) rows.push_back(stored(antenna, 0, antenna, ones));
  rows.push_back(stored(40, 4, 1, ones));
  seed_profiles("LrsRcRfapRetHandlerC_3_1", rows);
  for (SueStep step : {Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1,
                       Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2,
                       Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3})
    ASSERT_TRUE(run(step)) << reason;
  EXPECT_EQ(table_rows("SccRcRetProfileHandlerC_3"),
            (std::vector<Row>{
                expected(6, 0, 6, {0, 100, 5656, 7197, 7975, 11568, 11812, 8990, 6940, 64, 26922}),
                expected(10, 0, 10, {0, 150, 7212, 17204, 10800, 12334, 12336, 11569, 14390, 64, 5216}),
                expected(11, 0, 11, {0, 100, 4375, 6946, 8481, 8481, 8481, 7713, 10022, 64, 24259}),
                expected(18, 0, 18, {25, 95, 2572, 5657, 5916, 7452, 6426, 6425, 6425, 64, 12211}),
                expected(22, 0, 22, {40, 120, 773, 4376, 7717, 10795, 11298, 6682, 4886, 64, 45103}),
                expected(40, 4, 1, {0, 100, 100, 9302, 0, 0, 0, 0, 914, 1616, 776}),
            }));
}

TEST_F(RetProfileTest, EntryTextsAsGiven) {
  seed_profiles("LrsRcRfapRetHandlerC_3_1", {stored(1, 0, 3, marker(1))});
  for (SueStep step : {Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1,
                       Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2,
                       Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3, Finish_SccRcRetProfileHandlerC_1})
    ASSERT_TRUE(run(step));
  EXPECT_EQ(traced(TE_ENTRY, "Finish__SccRcRetProfileHandlerC_1").size(), 1u);
  EXPECT_EQ(traced(TE_ENTRY, " convert_minTilt").size(), 2u); /* one row, versions 1 and 3 */
  EXPECT_EQ(traced(TE_ENTRY, " convert_maxTilt").size(), 2u);
}

}  // namespace
