/*
** Reading the row a value rule works on, for any family of the step engine
** (conversion_steps/): the cell of a named column, with the family's group-1
** text when the row has none, so that a rule that cannot read its row leaves
** it as copied.
*/
#pragma once

#include <cstdint>

#include "table_conversion.h"
#include "te_handlers.h"

/* The cell of the column in the row; null, traced in group 1 under the
** unit with 'missing', when the row has none. */
inline BlibSueCell *sueRowCell(const char *unit, BlibSueTable *table, const char *column, int32_t row,
                               const char *missing) {
  BlibSueCell *cell = BlibSueGetCell(table, column, row);
  if (cell == nullptr) TE_UNIT_TRACE(unit, TE_ERROR, missing);
  return cell;
}

/* The integer value of the column in the row; false (traced) when the row
** has none. */
inline bool sueReadRowInt(const char *unit, BlibSueTable *table, const char *column, int32_t row,
                          const char *missing, int32_t *value) {
  const BlibSueCell *cell = sueRowCell(unit, table, column, row, missing);
  if (cell == nullptr) return false;
  *value = cell->data.i_value;
  return true;
}
