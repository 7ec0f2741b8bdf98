/*
** RET profile tables: every row of the value tables of versions 1 and 3
** (blanks taken from the "other" row), the fixed RET type 4 profile, the
** corrections of version 2, the rows every version leaves alone, the whole
** chain, and the Finish steps.
**
** The expected values are the value tables as given for each version,
** written out here on their own.
*/
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "conversion_kit.h"
#include "ret_profile_tables.h"

using namespace conversion_test;

namespace {

/* minTilt, maxTilt, retParam1 to retParam8, checksum. */
using Profile = std::array<int, 11>;
constexpr int _ = -1000000; /* a blank of the value table */

/* Version 1 (RET type 0): minTilt maxTilt retParam1..7 checksum. */
const std::map<int, std::array<int, 10>> kTable1 = {
    {1, {_, _, 9507, 7964, 7197, 7970, 8738, 8737, 8486, 1135}},
    {2, {_, 80, 7196, 7193, 5397, 5397, 6428, _, 8481, 38116}},
    {3, {_, 60, 5911, 5137, 4367, 4369, 4628, 5142, 5911, 18601}},
    {4, {_, 80, _, _, _, _, _, _, _, _}},
    {5, {_, 60, 7960, 5652, 5140, 4883, 4884, 5140, 4112, 27597}},
    {6, {_, 80, 3596, 3857, 8986, 5677, 8986, 6685, 8481, 24055}},
    {7, {_, _, 7198, 11055, 6167, 5915, 6939, 7457, 8496, 45336}},
    {8, {_, 120, 6950, 10278, 10018, 8741, 10274, 10282, 14142, 15817}},
    {9, {_, _, 3600, 4379, 10024, 10802, 11560, 10277, 7967, 55767}},
    {10, {_, 150, 7512, 17204, 10800, 12334, 12336, 11569, 14390, 5216}},
    {11, {_, _, 4375, 9646, 8481, 8481, 8481, 7713, 10022, 24259}},
    {12, {_, _, 4897, 9506, 7459, 8996, 9511, 8478, 10526, 56203}},
    {13, {_, 140, 8480, 8493, 13878, 16953, 15158, 12850, 10532, 19696}},
    {14, {_, _, 7966, 6943, 8486, 10278, 9761, 7971, 7969, 23941}},
    {15, {_, 70, 5912, 4883, 5402, 7197, 6683, 6679, 5396, 4854}},
    {16, {_, 120, 15134, 10535, 11054, 11056, 10542, 11043, 8733, 47794}},
    {17, {5, 125, 4631, 7461, 10290, 11573, 12336, 12334, 10279, 21342}},
    {18, {25, 95, 2572, 5657, 5916, 7452, 6426, 6425, 6425, 12211}},
    {19, {_, 80, _, _, _, _, _, _, _, _}},
};
const std::array<int, 10> kOther1 = {0, 100, 7452, 5915, 6941, 7709, 6938, 7196, 6679, 8640};

/* Version 3 (RET type 0). */
const std::map<int, std::array<int, 10>> kTable3 = {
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

/* A table row as a whole profile: blanks from 'other', retParam8 64. */
Profile profile(const std::array<int, 10> &row, const std::array<int, 10> &other) {
  Profile p{};
  for (size_t i = 0; i < 10; i++) {
    int value = row[i] != _ ? row[i] : other[i];
    p[i < 9 ? i : 10] = value;
  }
  p[9] = 64;
  return p;
}

/* What the version 1 step makes of a profile row. */
std::optional<Profile> version1(int retType, int antennaType) {
  if (retType == 4 && antennaType == 1) return Profile{0, 100, 100, 9302, 0, 0, 0, 0, 914, 1616, 776};
  if (retType != 0 || antennaType >= 20) return std::nullopt;
  auto row = kTable1.find(antennaType);
  return profile(row != kTable1.end() ? row->second : kOther1, kOther1);
}

std::optional<Profile> version3(int retType, int antennaType) {
  auto row = kTable3.find(antennaType);
  if (retType != 0 || row == kTable3.end()) return std::nullopt;
  return profile(row->second, row->second);
}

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

struct RetProfileTest : ConversionTest {
  void seed_profiles(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(retProfileFamily, table), rows);
  }
};

/* One row per case: {RET type, antenna type}. */
const std::vector<std::pair<int, int>> kVersion1Cases = [] {
  std::vector<std::pair<int, int>> cases;
  for (int antenna = -3; antenna <= 31; antenna++) cases.push_back({0, antenna}); /* every table row, "other", 20+ */
  for (int antenna : {0, 1, 2, 19, 20}) cases.push_back({4, antenna});           /* the fixed RET type 4 profile */
  for (int retType : {1, 3, 5, -1}) cases.push_back({retType, 1});                 /* no profile */
  return cases;
}();

TEST_F(RetProfileTest, Version1WritesEveryRowOfItsTable) {
  std::vector<SeedRow> rows;
  std::vector<Row> want;
  int id = 1;
  for (const auto &[retType, antenna] : kVersion1Cases) {
    rows.push_back(stored(id, retType, antenna, marker(id)));
    want.push_back(expected(id, retType, antenna, version1(retType, antenna).value_or(marker(id))));
    id++;
  }
  seed_profiles("LrsRcRfapRetHandlerC_3_1", rows);
  ASSERT_TRUE(run(Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1)) << reason;
  EXPECT_EQ(table_rows("SccRcRetProfileHandlerC_1"), want);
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
  Profile base = profile(kTable1.at(10), kOther1);
  Profile eleven = profile(kTable1.at(11), kOther1);
  Profile off = base;
  off[2] = 7513;
  Profile both = base;
  both[3] = 9646; /* antenna type 10 with the retParam2 that is wrong only for 11 */
  Profile elevenWithOld1 = eleven;
  elevenWithOld1[2] = 7512;
  seed_profiles("SccRcRetProfileHandlerC_1",
                {stored(1, 0, 10, base), stored(2, 0, 10, off), stored(3, 0, 11, eleven), stored(4, 4, 10, base),
                 stored(5, 4, 11, eleven), stored(6, 0, 10, both), stored(7, 0, 11, elevenWithOld1)});
  ASSERT_TRUE(run(Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2));
  Profile corrected = base;
  corrected[2] = 7212;
  Profile corrected11 = eleven;
  corrected11[3] = 6946;
  Profile bothCorrected = both;
  bothCorrected[2] = 7212;
  Profile elevenCorrected = elevenWithOld1; /* retParam1 7512 is wrong only for antenna type 10 */
  elevenCorrected[3] = 6946;
  EXPECT_EQ(table_rows("SccRcRetProfileHandlerC_2"),
            (std::vector<Row>{expected(1, 0, 10, corrected), expected(2, 0, 10, off), expected(3, 0, 11, corrected11),
                              expected(4, 4, 10, base), expected(5, 4, 11, eleven),
                              expected(6, 0, 10, bothCorrected), expected(7, 0, 11, elevenCorrected)}));
  EXPECT_EQ(traced(TE_ENTRY, "Convert__SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2").size(), 1u);
}

TEST_F(RetProfileTest, Version3WritesEveryRowOfItsTable) {
  std::vector<SeedRow> rows;
  std::vector<Row> want;
  int id = 1;
  auto add = [&](int retType, int antenna) {
    rows.push_back(stored(id, retType, antenna, marker(id)));
    want.push_back(expected(id, retType, antenna, version3(retType, antenna).value_or(marker(id))));
    id++;
  };
  for (int antenna = 0; antenna <= 32; antenna++) add(0, antenna);
  for (int antenna : {6, 20, 30}) add(4, antenna);
  seed_profiles("SccRcRetProfileHandlerC_2", rows);
  ASSERT_TRUE(run(Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3));
  EXPECT_EQ(table_rows("SccRcRetProfileHandlerC_3"), want);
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
  Profile ten = *version1(0, 10);
  ten[2] = 7212;
  Profile eleven = *version1(0, 11);
  eleven[3] = 6946;
  EXPECT_EQ(table_rows("SccRcRetProfileHandlerC_3"),
            (std::vector<Row>{expected(6, 0, 6, *version3(0, 6)), expected(10, 0, 10, ten),
                              expected(11, 0, 11, eleven), expected(18, 0, 18, *version1(0, 18)),
                              expected(22, 0, 22, *version3(0, 22)), expected(40, 4, 1, *version1(4, 1))}));
}

TEST_F(RetProfileTest, EachVersionHasItsOwnRules) {
  const std::vector<std::string> all = {"retType",   "antennaType", "minTilt",   "maxTilt",   "retParam1",
                                        "retParam2", "retParam3",   "retParam4", "retParam5", "retParam6",
                                        "retParam7", "retParam8",   "checksum"};
  EXPECT_EQ(rule_columns(layout_of(retProfileFamily, "LrsRcRfapRetHandlerC_3_1")), std::vector<std::string>{});
  EXPECT_EQ(rule_columns(layout_of(retProfileFamily, "SccRcRetProfileHandlerC_1")), all);
  EXPECT_EQ(rule_columns(layout_of(retProfileFamily, "SccRcRetProfileHandlerC_2")),
            (std::vector<std::string>{"retType", "antennaType", "retParam1", "retParam2"}));
  EXPECT_EQ(rule_columns(layout_of(retProfileFamily, "SccRcRetProfileHandlerC_3")), all);
  for (const char *table : {"LrsRcRfapRetHandlerC_3_1", "SccRcRetProfileHandlerC_1", "SccRcRetProfileHandlerC_2",
                            "SccRcRetProfileHandlerC_3"})
    EXPECT_EQ(layout_of(retProfileFamily, table).count, 14) << table;
}

TEST_F(RetProfileTest, FinishDropsEveryOldVersionAndKeepsTheNewest) {
  seed_profiles("LrsRcRfapRetHandlerC_3_1", {stored(1, 0, 3, marker(1))});
  for (SueStep step : {Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1,
                       Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2,
                       Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3})
    ASSERT_TRUE(run(step));
  EXPECT_EQ(table_columns("SccRcRetProfileHandlerC_3"), column_names(layout_of(retProfileFamily, "SccRcRetProfileHandlerC_3")));
  for (SueStep step : {Finish_LrsRcRfapRetHandlerC_3_1, Finish_SccRcRetProfileHandlerC_1, Finish_SccRcRetProfileHandlerC_2})
    ASSERT_TRUE(run(step));
  EXPECT_EQ(table_names(), std::vector<std::string>{"sccrcretprofilehandlerc_3"});
  EXPECT_EQ(traced(TE_ENTRY, "Finish__SccRcRetProfileHandlerC_1").size(), 1u);
  EXPECT_EQ(traced(TE_ENTRY, " convert_minTilt").size(), 2u); /* one row, versions 1 and 3 */
}

}  // namespace
