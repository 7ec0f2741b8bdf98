/*
** What the tests of the conversion families share (kept beside the tests of
** the step engine, which use it too): tables created from a
** family's column templates and seeded with rows, straight in the node's
** SQLite file, the rows and columns a conversion left there, steps run as
** the trigger runs call them, and the checks every family needs, driven by
** its rows.
**
** The checks every family needs come with one line that names the family
** and writes out the value rules each step runs (a step not listed runs
** none):
**
**   CONVERSION_FAMILY_CHECKS(BasebandPoolFamily, basebandPoolFamily, {.rules = {
**       {"Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1", {"maxnumadchreservation"}},
**       {"Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2", {"mdsWindowLength"}},
**   }});
**
** It gives the tests: every step on an empty database returns TRUE, creates
** nothing and leaves reason empty; the chain converted from its oldest
** tables (one row each) and then every Finish step leave only the newest
** tables; each step's new layout has rules exactly on the columns written
** out. The family's own tests then hold only what is particular to it.
**
**   struct PoolTest : conversion_test::ConversionTest {};
**   TEST_F(PoolTest, ...) {
**     seed("ChcRrhBbpData_1", layout_of(basebandPoolFamily, "ChcRrhBbpData_1"),
**          {{1, 3, BBP_TYPE_UPLINK}, {2, 4, 0, 77}});   // missing columns take the defaults
**     ASSERT_TRUE(run(Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2));
**     EXPECT_EQ(table_rows("ChcRrhBbpData_2"), (std::vector<Row>{{"1", "3", "1", "128", "160"}, ...}));
**   }
**
** A test folder uses it by adding conversion_kit.cpp and the table-library
** fixture to its executable in its extra.cmake, as
** tests/radio_conversions/extra.cmake does.
*/
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sue_step.h"
#include "table_fixture.h"

namespace conversion_test {

using table_test::Row;

/* One value of a seeded row: NULL (nullptr), an integer or a text. */
class Value {
 public:
  Value(std::nullptr_t) : kind_(Kind::Null) {}
  Value(int64_t value) : kind_(Kind::Int), int_(value) {}
  Value(int value) : Value(static_cast<int64_t>(value)) {}
  Value(const char *text) : kind_(Kind::Text), text_(text) {}
  Value(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}

  /* As an SQL literal (texts quoted, quotes doubled). */
  std::string sql() const;

 private:
  enum class Kind { Null, Int, Text } kind_;
  int64_t int_ = 0;
  std::string text_;
};

/* The leading columns of a row in layout order; the columns after them
** take the layout's defaults. */
using SeedRow = std::vector<Value>;

/* The statement BlibSueWriteTable would create the table with; unkeyed,
** its first column is a plain integer column, which may hold NULL. */
std::string create_statement(const std::string &table, SueTemplate layout, bool keyed = true);
/* An insert of a row with the layout's defaults after its given values. */
std::string insert_statement(const std::string &table, SueTemplate layout, const SeedRow &row);
/* The layout a family gives the table; fails the test when it has none. */
SueTemplate layout_of(const SueFamily &family, const std::string &table);
/* The names of a layout's columns, in order. */
std::vector<std::string> column_names(SueTemplate layout);
/* The names of the columns that have a value rule, in order. */
std::vector<std::string> rule_columns(SueTemplate layout);

class ConversionTest : public table_test::TableLibraryTest {
 public:
  /* Connected through the library, as a trigger run is. */
  void SetUp() override;
  /* A failed test shows the failure traces (group 1) it left. */
  void TearDown() override;

  /* Creates the table (no rows) from the layout. */
  void create(const std::string &table, SueTemplate layout);
  /* Creates the table and inserts the rows. */
  void seed(const std::string &table, SueTemplate layout, const std::vector<SeedRow> &rows);
  /* The same with the first column no key, as a table made elsewhere may
  ** be: a row's FRO id may then be NULL too. */
  void seed_unkeyed(const std::string &table, SueTemplate layout, const std::vector<SeedRow> &rows);
  /* Every column of every row, in key order. */
  std::vector<Row> table_rows(const std::string &table);
  /* The columns of a table as the database holds them. */
  std::vector<std::string> table_columns(const std::string &table);
  /* The tables of the database, in lower case and sorted. */
  std::vector<std::string> table_names();
  /* The next case of a table of cases run in one test: every table
  ** dropped and the traces forgotten. */
  void start_case();
  /* Calls a step as a trigger run does: the query handle and error flag of
  ** the context cleared and reason emptied first. */
  BOOL run(SueStep step);
  /* The same for a request-driven step, with the request's elements. */
  BOOL run(SueRequestStep step, std::vector<int32_t> elements, int32_t wordsPerElement);
  /* The same for the step a row describes. */
  BOOL run(const SueStepRow &row);

 private:
  void insert(const std::string &table, SueTemplate layout, const std::vector<SeedRow> &rows);
  void reset_for_step();
};

/* The value rules one step runs: the columns of its new layout that carry
** a rule, in layout order. */
struct StepRules {
  std::string step;
  std::vector<std::string> columns;
};

/* A table of another family that a step of this family reads. */
struct OtherTable {
  std::string name;
  SueTemplate layout;
};

/* What the family checks need beyond the family's rows. */
struct FamilyExpectations {
  /* The rules of each step, written out from the family's definition. */
  std::vector<StepRules> rules;
  /* Tables of other families that the chain needs; seeded with one row. */
  std::vector<OtherTable> otherTables = {};
  /* Steps that make their table even on an empty database. */
  std::vector<std::string> createsTables = {};
};

/* The checks every family needs (see CONVERSION_FAMILY_CHECKS). */
class FamilyChecks : public ConversionTest {
 protected:
  FamilyChecks(const SueFamily &family, FamilyExpectations expectations)
      : family_(family), expectations_(std::move(expectations)) {}

  void every_step_on_an_empty_database_has_nothing_to_do();
  void the_chain_then_finish_leaves_only_the_newest_tables();
  void each_step_runs_the_rules_written_out();

 private:
  std::vector<const SueStepRow *> conversions() const;
  std::vector<std::string> oldest_tables() const;
  std::vector<std::string> newest_tables() const;
  bool written(const std::string &table) const;
  bool read(const std::string &table) const;

  const SueFamily &family_;
  FamilyExpectations expectations_;
};

/* The row of a family's step; fails the test when there is none. */
const SueStepRow *row_of(const SueFamily &family, const std::string &step);

/* Vesmar's conversion service as a process of the node, with the real
** CONVERT and FINISH lists, driven through the node's upgrade control. Each
** start_service() is a new process life (as after a restart), so FINISH
** may follow a CONVERT of an earlier life. */
class ConversionRunTest : public ConversionTest {
 public:
  void SetUp() override;
  void TearDown() override;

  struct Confirmation {
    uint16_t result;
    std::string reason;
  };
  void start_service();
  void stop_service();
  /* Sends the trigger and waits for its confirmation. */
  std::optional<Confirmation> trigger(const std::string &name);

  PROCESS service = 0;
  PROCESS server = 0;
};

}  // namespace conversion_test

/* Defines the fixture Suite and the checks every family needs for the
** family, with its FamilyExpectations in braces. */
#define CONVERSION_FAMILY_CHECKS(Suite, family, ...)                                                 \
  struct Suite : conversion_test::FamilyChecks {                                                    \
    Suite() : FamilyChecks((family), conversion_test::FamilyExpectations __VA_ARGS__) {}            \
  };                                                                                                \
  TEST_F(Suite, EveryStepOnAnEmptyDatabaseHasNothingToDo) { every_step_on_an_empty_database_has_nothing_to_do(); } \
  TEST_F(Suite, TheChainThenFinishLeavesOnlyTheNewestTables) { the_chain_then_finish_leaves_only_the_newest_tables(); } \
  TEST_F(Suite, EachStepRunsTheRulesWrittenOut) { each_step_runs_the_rules_written_out(); }
