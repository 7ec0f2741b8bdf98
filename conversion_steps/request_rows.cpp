/*
** The rows that requests add (see request_rows.h): the version of its
** table a request writes into and the insert of its new row in that
** version's layout.
*/
#include "request_rows.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "te_handlers.h"

// Takes the table's chain of versions from its family; a table the family does not chain gets one
// version, the request's own name and layout, so the list is never empty when held() reads its
// front.
SueRequestTable::SueRequestTable(const SueFamily &family, const char *table, SueTemplate layout)
    : versions_(sueChainFrom(family, table)) {
  if (versions_.empty()) versions_.push_back({table, layout});
}

SueTables SueRequestTable::held(DbClientEnvironment *dbEnv, const SueTableVersion **version) const {
  *version = &versions_.front();
  // Asks about versions from the last back to the second, never the first; the first one found not
  // absent decides: Present points *version at it, any other presence is returned with *version
  // left at the first; with all absent the result is Absent and *version is the first.
  for (auto newer = versions_.rbegin(); newer + 1 != versions_.rend(); ++newer) {
    const SueTables presence = suePresenceOf(dbEnv, newer->name);
    if (presence == SueTables::Absent) continue;
    if (presence == SueTables::Present) *version = &*newer;
    return presence;
  }
  return SueTables::Absent;
}

bool sueFroIdAboveRows(BlibSueTable *table, int32_t *froId) {
  // Starting at 0, an empty table or one with only negative ids gives 0; rows without the cell are
  // skipped.
  int32_t highest = 0;
  for (int32_t row = 1; row <= table->rowCount; row++) {
    const BlibSueCell *id = BlibSueGetCell(table, "theclientsuniqueid", row);
    if (id != nullptr && id->data.i_value > highest) highest = id->data.i_value;
  }
  return sueFroIdAbove(highest, froId);
}

namespace {

const SueRowValue *givenValue(const BlibSueColumn &column, std::span<const SueRowValue> given) {
  // The first given value of a matching name wins when a column is named twice.
  for (const SueRowValue &value : given)
    if (sueSameName(value.column, column.name)) return &value;
  return nullptr;
}

}  // namespace

bool sueHasColumn(SueTemplate layout, const char *column) {
  for (int32_t j = 0; j < layout.count; j++)
    if (sueSameName(layout.columns[j].name, column)) return true;
  return false;
}

bool sueGivesValue(const BlibSueColumn &column, std::span<const SueRowValue> given) {
  return givenValue(column, given) != nullptr;
}

BlibSueCell sueNewRowValue(const BlibSueColumn &column, std::span<const SueRowValue> given) {
  const SueRowValue *value = givenValue(column, given);
  // A column the request gives no value keeps its layout default.
  if (value == nullptr) return column.defaultValue;
  // Zeroed, so the copied text stays terminated when strncpy cuts it at one short of the buffer.
  BlibSueCell cell = {};
  if (value->text == nullptr) {
    cell.type = BLIB_SUE_INT;
    cell.data.i_value = value->number;
  } else {
    cell.type = BLIB_SUE_STRING;
    strncpy(cell.data.s_value, value->text, sizeof cell.data.s_value - 1);
  }
  return cell;
}

bool sueAppendSqlValue(SqlText *sql, const BlibSueCell &value) {
  switch (value.type) {
    case BLIB_SUE_INT:
      return sqlAppendInt(sql, value.data.i_value);
    case BLIB_SUE_STRING:
      return sqlAppendLiteral(sql, value.data.s_value, sizeof value.data.s_value);
    // A cell of any other type is written as NULL.
    default:
      return sqlAppendText(sql, "NULL");
  }
}

bool sueAppendNewRow(SqlText *sql, const SueTableVersion &version, std::span<const SueRowValue> given) {
  const SueTemplate layout = version.columns;
  assert(layout.count > 0); /* a version the family knows, or one the request gives its layout */
  // Each append's own result is ignored; one overflow check at the end covers them all. For layout
  // (theclientsuniqueid, a) with a given 7 this builds "insert into T (theclientsuniqueid, a)
  // values(<default>, 7)".
  sqlAppend(sql, "insert into %s (", version.name);
  for (int32_t j = 0; j < layout.count; j++) {
    if (j > 0) sqlAppendText(sql, ", ");
    sqlAppendText(sql, layout.columns[j].name);
  }
  sqlAppendText(sql, ") values(");
  for (int32_t j = 0; j < layout.count; j++) {
    if (j > 0) sqlAppendText(sql, ", ");
    sueAppendSqlValue(sql, sueNewRowValue(layout.columns[j], given));
  }
  sqlAppendChar(sql, ')');
  return !sql->overflow;
}

bool sueNewRowStatement(const char *unit, DbClientEnvironment *dbEnv, char *buffer, size_t size,
                        const SueTableVersion &version, std::span<const SueRowValue> given) {
  SqlText sql;
  sqlTextInit(&sql, buffer, size);
  if (sueAppendNewRow(&sql, version, given)) return true;
  // A statement that does not fit the buffer is traced and marks dbEnv->error.
  TE_UNIT_TRACEF(unit, TE_ERROR, "Insert into table %s can not be built", version.name);
  dbEnv->error = 1;
  return false;
}
