/*
** The shared helpers of the conversion family tests (see conversion_kit.h).
*/
#include "conversion_kit.h"

#include <algorithm>

#include "database_access.h"
#include "mpswaue_service.h"
#include "upgrade_control.h"
#include "virta_dbagent.h"

namespace conversion_test {

// Null and Int give their literal directly; Text falls through to quoting, where each single quote
// is doubled, so it's becomes 'it''s'.
std::string Value::sql() const {
  switch (kind_) {
    case Kind::Null:
      return "NULL";
    case Kind::Int:
      return std::to_string(int_);
    case Kind::Text:
      break;
  }
  std::string quoted = "'";
  for (char c : text_) quoted += (c == '\'') ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

namespace {

// Only int and string defaults carry a value; every other default type becomes NULL.
Value default_of(const BlibSueColumn &column) {
  switch (column.defaultValue.type) {
    case BLIB_SUE_INT:
      return Value(column.defaultValue.data.i_value);
    case BLIB_SUE_STRING:
      return Value(column.defaultValue.data.s_value);
    default:
      return Value(nullptr);
  }
}

}  // namespace

// Only a keyed table makes its first column the integer primary key. Otherwise varchar columns
// become varchar(90) and the rest integer, so unkeyed (id, place:varchar) gives "create table T
// (id integer, place varchar(90))".
std::string create_statement(const std::string &table, SueTemplate layout, bool keyed) {
  std::string sql = "create table " + table + " (";
  for (int32_t j = 0; j < layout.count; j++) {
    const BlibSueColumn &column = layout.columns[j];
    if (j > 0) sql += ", ";
    sql += column.name;
    sql += j == 0 && keyed                          ? " integer primary key"
           : column.sqlType == BLIB_SUE_SQL_VARCHAR ? " varchar(90)"
                                                    : " integer";
  }
  return sql + ")";
}

// Values fill the leading columns and defaults the rest: {7} on (id, kind, place) gives values
// (7,d1,d2). Surplus values only record a failure and are ignored past layout.count.
std::string insert_statement(const std::string &table, SueTemplate layout, const SeedRow &row) {
  EXPECT_LE(row.size(), static_cast<size_t>(layout.count)) << "more values than columns for " << table;
  std::string names;
  std::string values;
  for (int32_t j = 0; j < layout.count; j++) {
    names += (j > 0 ? "," : "") + std::string(layout.columns[j].name);
    Value value = static_cast<size_t>(j) < row.size() ? row[j] : default_of(layout.columns[j]);
    values += (j > 0 ? "," : "") + value.sql();
  }
  return "insert into " + table + " (" + names + ") values (" + values + ")";
}

// A count of 0 means no layout; the failure does not stop the test, and the empty layout is
// returned.
SueTemplate layout_of(const SueFamily &family, const std::string &table) {
  SueTemplate layout = sueLayoutOf(family, table.c_str());
  EXPECT_GT(layout.count, 0) << "the " << family.name << " family has no layout for " << table;
  return layout;
}

std::vector<std::string> column_names(SueTemplate layout) {
  std::vector<std::string> names;
  for (int32_t j = 0; j < layout.count; j++) names.emplace_back(layout.columns[j].name);
  return names;
}

// A column carries a rule exactly when its valueRule.cell is non-null.
std::vector<std::string> rule_columns(SueTemplate layout) {
  std::vector<std::string> names;
  for (int32_t j = 0; j < layout.count; j++)
    if (layout.columns[j].valueRule.cell != nullptr) names.emplace_back(layout.columns[j].name);
  return names;
}

// The base fixture comes first; the mask is widened before connect().
void ConversionTest::SetUp() {
  TableLibraryTest::SetUp();
  /* Entry traces and the detail groups the steps and rules write in. */
  uint32_t groups = (1u << TE_ENTRY) | (1u << TE_INFO) | (1u << TE_DETAIL5) | (1u << TE_DETAIL6) | (1u << TE_DETAIL9);
  node.traces().set_mask("tester", TE_DEFAULT_MASK | groups);
  connect();
}

// TE_ERROR records are printed only when the test has failed.
void ConversionTest::TearDown() {
  if (HasFailure())
    for (const auto &r : node.traces().records())
      if (r.group == TE_ERROR) printf("  trace %s: %s\n", r.unit.c_str(), r.text.c_str());
  TableLibraryTest::TearDown();
}

// An empty layout ends this method through the assertion, so no create runs.
void ConversionTest::create(const std::string &table, SueTemplate layout) {
  ASSERT_GT(layout.count, 0);
  exec(create_statement(table, layout));
}

// create() returns early on an empty layout, but the rows are still inserted after it.
void ConversionTest::seed(const std::string &table, SueTemplate layout, const std::vector<SeedRow> &rows) {
  create(table, layout);
  insert(table, layout, rows);
}

void ConversionTest::seed_unkeyed(const std::string &table, SueTemplate layout, const std::vector<SeedRow> &rows) {
  ASSERT_GT(layout.count, 0);
  exec(create_statement(table, layout, false));
  insert(table, layout, rows);
}

// The statements are joined with ';' into one exec, and an empty list runs nothing.
void ConversionTest::insert(const std::string &table, SueTemplate layout, const std::vector<SeedRow> &rows) {
  std::string sql;
  for (const SeedRow &row : rows) sql += insert_statement(table, layout, row) + ";";
  if (!sql.empty()) exec(sql);
}

// Rows come sorted by theclientsuniqueid, which every table read here must have.
std::vector<Row> ConversionTest::table_rows(const std::string &table) {
  return rows("select * from " + table + " order by theclientsuniqueid");
}

// cid order is declaration order.
std::vector<std::string> ConversionTest::table_columns(const std::string &table) {
  std::vector<std::string> names;
  for (const Row &row : rows("select name from pragma_table_info('" + table + "') order by cid"))
    names.push_back(row[0]);
  return names;
}

std::vector<std::string> ConversionTest::table_names() {
  std::vector<std::string> names;
  for (const Row &row : rows("select lower(name) from sqlite_master where type = 'table' order by 1"))
    names.push_back(row[0]);
  return names;
}

// Every table is dropped, so each case starts from an empty database with no traces.
void ConversionTest::start_case() {
  for (const std::string &table : table_names()) exec("drop table " + table);
  node.traces().clear();
}

void ConversionTest::reset_for_step() {
  env.activeQueryHandle = 0;
  env.error = 0;
  reason[0] = '\0';
}

BOOL ConversionTest::run(SueStep step) {
  reset_for_step();
  return step(&env, reason);
}

// The element count is the word count divided by wordsPerElement, so 6 words at 3 per element give
// 2 elements. An empty vector passes a null pointer.
BOOL ConversionTest::run(SueRequestStep step, std::vector<int32_t> elements, int32_t wordsPerElement) {
  reset_for_step();
  MpSwAueElementList list = {static_cast<int32_t>(elements.size()) / wordsPerElement,
                             elements.empty() ? nullptr : elements.data()};
  return step(&env, reason, &list);
}

// The step is dispatched through sueRunStep from its row.
BOOL ConversionTest::run(const SueStepRow &row) {
  reset_for_step();
  return sueRunStep(&row, &env, reason);
}

/* ---- the checks every family needs ---- */

const SueStepRow *row_of(const SueFamily &family, const std::string &step) {
  // This gives the first row of that name; with none it records a failure and gives nullptr.
  for (size_t i = 0; i < family.rowCount; i++)
    if (step == family.rows[i].name) return &family.rows[i];
  ADD_FAILURE() << "the " << family.name << " family has no step " << step;
  return nullptr;
}

namespace {

// The three finish styles; every other style counts as a step that may convert.
bool is_finish(const SueStepRow &row) {
  return row.style == SUE_FINISH || row.style == SUE_FINISH_CHECKED || row.style == SUE_FINISH_CHECKED_DROP;
}

std::string lower(std::string name) {
  for (char &c : name) c = sueLower(c);
  return name;
}

// Names are compared and stored lower-cased, so Row_1 and ROW_1 are added once.
void add_once(std::vector<std::string> &names, const std::string &name) {
  if (std::find(names.begin(), names.end(), lower(name)) == names.end()) names.push_back(lower(name));
}

}  // namespace

// A conversion is a non-finish row with both tables named and both layouts non-empty.
std::vector<const SueStepRow *> FamilyChecks::conversions() const {
  std::vector<const SueStepRow *> rows;
  for (size_t i = 0; i < family_.rowCount; i++) {
    const SueStepRow &row = family_.rows[i];
    if (!is_finish(row) && row.oldTable != nullptr && row.newTable != nullptr && row.oldColumns.count > 0 &&
        row.newColumns.count > 0)
      rows.push_back(&row);
  }
  return rows;
}

bool FamilyChecks::written(const std::string &table) const {
  for (const SueStepRow *row : conversions())
    if (sueSameName(row->newTable, table.c_str())) return true;
  return false;
}

bool FamilyChecks::read(const std::string &table) const {
  for (const SueStepRow *row : conversions())
    if (sueSameName(row->oldTable, table.c_str())) return true;
  return false;
}

// Old tables that no conversion writes, such as a for the chain a→b, b→c.
std::vector<std::string> FamilyChecks::oldest_tables() const {
  std::vector<std::string> tables;
  for (const SueStepRow *row : conversions())
    if (!written(row->oldTable)) add_once(tables, row->oldTable);
  return tables;
}

// New tables that no conversion reads: c for a→b, b→c.
std::vector<std::string> FamilyChecks::newest_tables() const {
  std::vector<std::string> tables;
  for (const SueStepRow *row : conversions())
    if (!read(row->newTable)) add_once(tables, row->newTable);
  return tables;
}

// Steps listed in createsTables are skipped. Every other step must return TRUE, leave reason empty
// and leave no table.
void FamilyChecks::every_step_on_an_empty_database_has_nothing_to_do() {
  const auto &creates = expectations_.createsTables;
  for (size_t i = 0; i < family_.rowCount; i++) {
    const SueStepRow &row = family_.rows[i];
    if (std::find(creates.begin(), creates.end(), row.name) != creates.end()) continue;
    EXPECT_TRUE(run(row)) << row.name;
    EXPECT_STREQ(reason, "") << row.name;
    EXPECT_EQ(table_names(), std::vector<std::string>{}) << row.name;
  }
}

// The oldest tables and the other families' tables get one row each, with id 1 and defaults in the
// rest.
void FamilyChecks::the_chain_then_finish_leaves_only_the_newest_tables() {
  const std::vector<const SueStepRow *> steps = conversions();
  ASSERT_FALSE(steps.empty()) << "the " << family_.name << " family converts no table";
  for (const std::string &table : oldest_tables()) seed(table, layout_of(family_, table), {{1}});
  for (const OtherTable &other : expectations_.otherTables) seed(other.name, other.layout, {{1}});

  /* Each conversion once its old table is there, in whatever order the
  ** chain needs. */
  std::vector<bool> done(steps.size(), false);
  // Passes repeat until one runs no step. A step runs once its old table exists and its new one
  // does not. With b→c listed before a→b, pass 1 runs a→b, pass 2 runs b→c, and pass 3 stops. Each
  // step runs at most once, so the loop ends.
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t i = 0; i < steps.size(); i++) {
      if (done[i] || !has_table(steps[i]->oldTable) || has_table(steps[i]->newTable)) continue;
      done[i] = progress = true;
      EXPECT_TRUE(run(*steps[i])) << steps[i]->name << ": " << reason;
    }
  }
  for (const SueStepRow *row : steps) {
    EXPECT_TRUE(has_table(row->newTable)) << row->name << " made no table";
  }

  // After the chain, every finish row runs in family order.
  for (size_t i = 0; i < family_.rowCount; i++) {
    if (!is_finish(family_.rows[i])) continue;
    EXPECT_TRUE(run(family_.rows[i])) << family_.rows[i].name;
  }
  std::vector<std::string> expected = newest_tables();
  for (const OtherTable &other : expectations_.otherTables) add_once(expected, other.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(table_names(), expected);
}

// Each listed step's rule columns must match exactly; an unknown step name is already failed by
// row_of.
void FamilyChecks::each_step_runs_the_rules_written_out() {
  for (const StepRules &rules : expectations_.rules) {
    const SueStepRow *row = row_of(family_, rules.step);
    if (row != nullptr) {
      EXPECT_EQ(rule_columns(row->newColumns), rules.columns) << rules.step;
    }
  }
  // Every step not listed must carry no rule at all.
  for (size_t i = 0; i < family_.rowCount; i++) {
    const SueStepRow &row = family_.rows[i];
    auto listed = std::find_if(expectations_.rules.begin(), expectations_.rules.end(),
                               [&](const StepRules &rules) { return rules.step == row.name; });
    if (listed == expectations_.rules.end()) {
      EXPECT_EQ(rule_columns(row.newColumns), std::vector<std::string>{}) << row.name << " runs rules";
    }
  }
}

// Early ASSERT returns keep the service from starting.
void ConversionRunTest::SetUp() {
  ConversionTest::SetUp();
  /* The tester's own connection would only stand in the service's way. */
  ASSERT_TRUE(BlibSueDisConnectFromDb(&env));
  /* The service's information and request-detail texts too. */
  node.traces().set_mask("MPSWAUE_main", TE_DEFAULT_MASK | (1u << TE_INFO) | (1u << TE_REQUEST_DETAIL));
  // 0 means no such process on the node.
  server = node.kernel().find_process("Osa_upgradeControl_proc");
  ASSERT_NE(server, 0u);
  host::uc_watch(server);
  start_service();
}

// Stopping first means no new signal arrives while the queue is drained.
void ConversionRunTest::TearDown() {
  stop_service();
  while (SIGNAL *s = t.receive_w_tmo(0, {host::UC_SUBSCRIBER_IND, host::UC_CONFIRMATION_IND})) free_buf(&s);
  ConversionTest::TearDown();
}

// The subscriber indication must come within 10000, or start-up fails.
void ConversionRunTest::start_service() {
  service = node.start_platform_process("MPSWAUE_main", [] {
    VirtaDbAgent_fetchApi();
    MPSWAUE_main();
  }, 22);
  SIGNAL *subscribed = t.receive_w_tmo(10000, {host::UC_SUBSCRIBER_IND});
  ASSERT_NE(subscribed, nullptr) << "the service did not subscribe";
  free_buf(&subscribed);
}

// This does nothing when no service runs; run_for(10) lets the node settle after the kill.
void ConversionRunTest::stop_service() {
  if (service == 0) return;
  kill_proc(service);
  service = 0;
  t.run_for(10);
}

// A timeout gives nullopt. The fields are copied before free_buf, as c points into the buffer.
std::optional<ConversionRunTest::Confirmation> ConversionRunTest::trigger(const std::string &name) {
  EXPECT_EQ(host::uc_send_trigger(server, "MpSwAUE", name), 1u);
  SIGNAL *s = t.receive_w_tmo(60000, {host::UC_CONFIRMATION_IND});
  if (s == nullptr) return std::nullopt;
  auto *c = reinterpret_cast<host::UcConfirmationInd *>(s);
  Confirmation confirmation{c->result, c->reason};
  free_buf(&s);
  t.run_for(50); /* the service ends its handling (disconnect, traces) after confirming */
  return confirmation;
}

}  // namespace conversion_test
