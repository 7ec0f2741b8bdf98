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

// Null and Int return their literal at once; a Text value leaves the switch and is quoted with
// each single quote doubled, so it's becomes 'it''s'.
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

// Only an int or string default becomes a value; a column with any other default type gives NULL.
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

// The first column is always the integer primary key, whatever its sqlType. After it, varchar
// columns become varchar(90) and all others integer, so (id, kind, place:varchar) gives "create
// table T (id integer primary key, kind integer, place varchar(90))".
std::string create_statement(const std::string &table, SueTemplate layout) {
  std::string sql = "create table " + table + " (";
  for (int32_t j = 0; j < layout.count; j++) {
    const BlibSueColumn &column = layout.columns[j];
    if (j > 0) sql += ", ";
    sql += column.name;
    sql += j == 0 ? " integer primary key" : column.sqlType == BLIB_SUE_SQL_VARCHAR ? " varchar(90)" : " integer";
  }
  return sql + ")";
}

// Every layout column is named. The row fills the first row.size() values and the defaults fill
// the rest, so {1, 3} on a four-column layout gives values (1,3,d2,d3). Too many values only
// records a failure, and the values past layout.count are dropped.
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

// A count of 0 means the family has no layout for the table. The failure is non-fatal, so the
// empty layout is still returned.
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

// A column counts as carrying a rule when its valueRule.cell is set.
std::vector<std::string> rule_columns(SueTemplate layout) {
  std::vector<std::string> names;
  for (int32_t j = 0; j < layout.count; j++)
    if (layout.columns[j].valueRule.cell != nullptr) names.emplace_back(layout.columns[j].name);
  return names;
}

// The base fixture is set up first, then the tester's trace mask is widened, then the library
// connection is made.
void ConversionTest::SetUp() {
  TableLibraryTest::SetUp();
  /* Entry traces and the detail groups the steps and rules write in. */
  uint32_t groups = (1u << TE_ENTRY) | (1u << TE_INFO) | (1u << TE_DETAIL5) | (1u << TE_DETAIL6) | (1u << TE_DETAIL9);
  node.traces().set_mask("tester", TE_DEFAULT_MASK | groups);
  connect();
}

// Only records of the TE_ERROR group are printed, and only when the test has already failed.
void ConversionTest::TearDown() {
  if (HasFailure())
    for (const auto &r : node.traces().records())
      if (r.group == TE_ERROR) printf("  trace %s: %s\n", r.unit.c_str(), r.text.c_str());
  TableLibraryTest::TearDown();
}

// On an empty layout the assertion returns from this method, so no statement is run.
void ConversionTest::create(const std::string &table, SueTemplate layout) {
  ASSERT_GT(layout.count, 0);
  exec(create_statement(table, layout));
}

// All inserts are joined with ';' into one exec. With no rows there is no exec and the table stays
// empty.
void ConversionTest::seed(const std::string &table, SueTemplate layout, const std::vector<SeedRow> &rows) {
  create(table, layout);
  std::string sql;
  for (const SeedRow &row : rows) sql += insert_statement(table, layout, row) + ";";
  if (!sql.empty()) exec(sql);
}

// The ordering needs the table to have a theclientsuniqueid column.
std::vector<Row> ConversionTest::table_rows(const std::string &table) {
  return rows("select * from " + table + " order by theclientsuniqueid");
}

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

// The handle, the error flag and reason are cleared so that nothing left by an earlier step
// colours this step's result.
BOOL ConversionTest::run(SueStep step) {
  env.activeQueryHandle = 0;
  env.error = 0;
  reason[0] = '\0';
  return step(&env, reason);
}

// A failed ASSERT returns from SetUp, so the service is not started without a connection drop or a
// server.
void ConversionRunTest::SetUp() {
  ConversionTest::SetUp();
  /* The tester's own connection would only stand in the service's way. */
  ASSERT_TRUE(BlibSueDisConnectFromDb(&env));
  /* The service's information and request-detail texts too. */
  node.traces().set_mask("MPSWAUE_main", TE_DEFAULT_MASK | (1u << TE_INFO) | (1u << TE_REQUEST_DETAIL));
  // 0 means no process of that name exists on the node.
  server = node.kernel().find_process("Osa_upgradeControl_proc");
  ASSERT_NE(server, 0u);
  host::uc_watch(server);
  start_service();
}

// The service is stopped before the leftover subscriber and confirmation signals are drained with
// a zero timeout, each one freed.
void ConversionRunTest::TearDown() {
  stop_service();
  while (SIGNAL *s = t.receive_w_tmo(0, {host::UC_SUBSCRIBER_IND, host::UC_CONFIRMATION_IND})) free_buf(&s);
  ConversionTest::TearDown();
}

// VirtaDbAgent_fetchApi runs in the new process before MPSWAUE_main. Start-up counts only once the
// subscriber indication arrives within 10000.
void ConversionRunTest::start_service() {
  service = node.start_platform_process("MPSWAUE_main", [] {
    VirtaDbAgent_fetchApi();
    MPSWAUE_main();
  }, 22);
  SIGNAL *subscribed = t.receive_w_tmo(10000, {host::UC_SUBSCRIBER_IND});
  ASSERT_NE(subscribed, nullptr) << "the service did not subscribe";
  free_buf(&subscribed);
}

// This does nothing when no service runs. run_for(10) lets the node move on after the kill.
void ConversionRunTest::stop_service() {
  if (service == 0) return;
  kill_proc(service);
  service = 0;
  t.run_for(10);
}

// This waits up to 60000 for the confirmation and gives nullopt on timeout. result and reason are
// copied out before free_buf, since c points into the freed buffer.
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
