/*
** The rows that requests add: the version of its table a request writes
** into, from the chain its family's steps make, and the insert of its new
** row, which holds the request's values and the layout's defaults in every
** other column.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_kit.h"
#include "request_rows.h"

using namespace conversion_test;

namespace {

constexpr auto kRow_1 = sueColumns(sueInt("theclientsuniqueid"), sueInt("kind"), sueText("place", "NA"));
/* A later version appends a column the requests know nothing of. */
constexpr auto kRow_2 = sueNextVersionOf(kRow_1, sueAppend(sueInt("spare", 2), sueIntNull("unset"), sueText("label")));
static_assert(kRow_1.size() == 3 && kRow_2.size() == 6);

constexpr SueStepRow kRowSteps[] = {
    {"Convert_Row_1_to_Row_2", SUE_MODIFY, "Row_1", kRow_1, "Row_2", kRow_2},
    {"Finish_Row_1", SUE_FINISH, "Row_1"},
};
const SueFamily rowFamily = {"rows", kRowSteps, std::size(kRowSteps)};

/* The statement of a new row, as a request builds it. */
std::string new_row(const SueTableVersion &version, std::span<const SueRowValue> given) {
  char buffer[512];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  EXPECT_TRUE(sueAppendNewRow(&sql, version, given));
  return buffer;
}

/* The names and column counts of a request table's versions. */
std::vector<std::string> versions_of(const SueRequestTable &table) {
  std::vector<std::string> versions;
  for (const SueTableVersion &version : table.versions())
    versions.push_back(std::string(version.name) + " " + std::to_string(version.columns.count));
  return versions;
}

TEST(RequestRows, ARequestTableIsTheChainFromTheVersionTheRequestNames) {
  EXPECT_EQ(versions_of(SueRequestTable(rowFamily, "Row_1")), (std::vector<std::string>{"Row_1 3", "Row_2 6"}));
  /* A version no step converts is the only one, spelled as asked. */
  EXPECT_EQ(versions_of(SueRequestTable(rowFamily, "ROW_2")), (std::vector<std::string>{"ROW_2 6"}));
  /* A table no step of the family knows: itself, in the layout given. */
  EXPECT_EQ(versions_of(SueRequestTable(rowFamily, "Other_1", kRow_1)), (std::vector<std::string>{"Other_1 3"}));
}

TEST(RequestRows, ANewRowHoldsTheValuesGivenAndTheLayoutsDefaultsElsewhere) {
  const SueRowValue given[] = {{"theclientsuniqueid", 7}, {"KIND", -3}, {"label", "it's"}};
  EXPECT_EQ(new_row({"Row_2", kRow_2}, given),
            "insert into Row_2 (theclientsuniqueid, kind, place, spare, unset, label) "
            "values(7, -3, 'NA', 2, NULL, 'it''s')");
  /* The values of columns an older version lacks are not written to it. */
  EXPECT_EQ(new_row({"Row_1", kRow_1}, given), "insert into Row_1 (theclientsuniqueid, kind, place) values(7, -3, 'NA')");
}

TEST(RequestRows, ARowThatDoesNotFitIsRefused) {
  const SueRowValue given[] = {{"theclientsuniqueid", 7}};
  char buffer[32];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  EXPECT_FALSE(sueAppendNewRow(&sql, {"Row_2", kRow_2}, given));
  EXPECT_TRUE(sql.overflow);
}

struct RequestRowsInTheDatabase : ConversionTest {};

/* The statement does in the database what it says: the new row next to a
** converted one, both with the defaults of the columns the request does not
** know. */
TEST_F(RequestRowsInTheDatabase, TheNewRowHoldsWhatAConvertedRowHoldsInTheColumnsNotGiven) {
  seed("Row_1", kRow_1, {{1, 4, "N1"}});
  ASSERT_TRUE(run(kRowSteps[0])) << reason;
  const SueRowValue given[] = {{"theclientsuniqueid", 2}, {"kind", 5}, {"place", "N2"}};
  exec(new_row({"Row_2", kRow_2}, given));
  EXPECT_EQ(table_rows("Row_2"),
            (std::vector<Row>{{"1", "4", "N1", "2", "NULL", ""}, {"2", "5", "N2", "2", "NULL", ""}}));
}

/* A request writes into the newest version the database holds; it checks
** only the versions after the one its definition names, which it checks
** itself as its definition says. */
TEST_F(RequestRowsInTheDatabase, ARequestWritesIntoTheNewestVersionTheDatabaseHolds) {
  const SueRequestTable table(rowFamily, "Row_1");
  const SueTableVersion *held = nullptr;
  EXPECT_EQ(table.held(&env, &held), SueTables::Absent);
  EXPECT_STREQ(held->name, "Row_1");
  create("Row_1", kRow_1);
  EXPECT_EQ(table.held(&env, &held), SueTables::Absent);
  EXPECT_STREQ(held->name, "Row_1");
  create("Row_2", kRow_2);
  EXPECT_EQ(table.held(&env, &held), SueTables::Present);
  EXPECT_STREQ(held->name, "Row_2");
  EXPECT_EQ(held->columns.count, 6);
  for (const std::string &statement : statements()) EXPECT_EQ(statement.find("row_1"), std::string::npos) << statement;
  /* A check that fails fails the request. */
  library().fail_statements("where name='row_2'");
  EXPECT_EQ(table.held(&env, &held), SueTables::Failed);
  library().fail_statements("");
  EXPECT_EQ(env.error, 1u);
  env.error = 0;
}

/* A statement that does not fit its buffer is no statement: the request
** that would run it fails. */
TEST_F(RequestRowsInTheDatabase, ARowThatDoesNotFitFailsItsRequest) {
  const SueRowValue given[] = {{"theclientsuniqueid", 7}};
  char fits[128];
  EXPECT_TRUE(sueNewRowStatement("someRequest", &env, fits, sizeof fits, {"Row_1", kRow_1}, given));
  EXPECT_STREQ(fits, "insert into Row_1 (theclientsuniqueid, kind, place) values(7, 0, 'NA')");
  EXPECT_EQ(env.error, 0u);
  char tooSmall[32];
  EXPECT_FALSE(sueNewRowStatement("someRequest", &env, tooSmall, sizeof tooSmall, {"Row_1", kRow_1}, given));
  EXPECT_EQ(env.error, 1u);
  EXPECT_EQ(traced(TE_ERROR, "Insert into table Row_1 can not be built").size(), 1u);
  env.error = 0;
}

/* A new row's FRO id is the one above the highest its table holds,
** counting from 0; above the largest id there is none, and the request is
** refused with the id it was given untouched. */
TEST_F(RequestRowsInTheDatabase, ANewFroIdIsTheOneAboveTheHighest) {
  struct Case {
    std::vector<int32_t> held; /* the FRO ids of the table's rows */
    bool given;
    int32_t froId; /* when given; else what the caller's variable keeps */
  };
  const Case cases[] = {
      {{}, true, 1},
      {{3, 41, 7}, true, 42},
      {{-8}, true, 1},
      {{5, 2147483646}, true, 2147483647},
      {{5, 2147483647}, false, -1},
  };
  int number = 0;
  for (const Case &c : cases) {
    const std::string name = "Ids_" + std::to_string(++number);
    std::vector<SeedRow> rows;
    for (int32_t id : c.held) rows.push_back({id, 0, "NA"});
    seed(name, kRow_1, rows);
    const int32_t columns = static_cast<int32_t>(kRow_1.size());
    BlibSueTable *table = BlibSueCreateTable(name.c_str(), nullptr, 0, columns, kRow_1.data());
    uint32_t present = 0;
    ASSERT_TRUE(BlibSueReadTable(table, &present, &env, nullptr));
    int32_t froId = -1;
    EXPECT_EQ(sueFroIdAboveRows(table, &froId), c.given) << name;
    EXPECT_EQ(froId, c.froId) << name;
    BlibSueDestroyTable(table);
  }
}

}  // namespace
