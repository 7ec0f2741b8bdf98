/*
** Column templates: how a conversion family writes down the layout of each
** version of its table.
**
** A template is a constant array of BlibSueColumn (name, SQL type, default
** cell, value rule), first column theclientsuniqueid. The first version of
** a chain is written in full with sueColumns(); every later version is
** written as the changes it makes to the version before it, the way the
** versions were defined:
**
**   constexpr auto kBbp_1 = sueAppend(kBbp_0, sueInt("maxnumadchreservation", 128, modifyMax));
**   constexpr auto kRes_2 = sueRemove(sueClearRules(kRes_1), "haveRET", "antennaType");
**   constexpr auto kRes_3 = sueSetRule(sueClearRules(kRes_2), correctBand, "band");
**   static_assert(kRes_2.size() == 8);
**
** The builders run at compile time only. A change that names a column the
** layout does not have, or adds one it already has, stops the build; and
** the column count of each version is a constant its family checks with
** static_assert. Names are matched without regard to case, as the library
** and the database match them.
**
** A version's value rules belong to the step that writes that version:
** they run once, on the way into it. When its template serves as the old
** layout of the next step only its names and SQL types count, and the next
** version must not run them again (a value doubled twice, a column read
** that is gone). So a later version starts from the columns of the one
** before without their rules, and names its own:
**
**   constexpr auto kBbp_2 = sueAppend(sueClearRules(kBbp_1), sueInt("mdsWindowLength", 160, modifyMds));
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "table_conversion.h"

template <size_t N>
using SueColumns = std::array<BlibSueColumn, N>;

/* A template as the library takes it: first column and count. Any
** SueColumns converts to it. */
struct SueTemplate {
  const BlibSueColumn *columns = nullptr;
  int32_t count = 0;

  constexpr SueTemplate() = default;
  template <size_t N>
  constexpr SueTemplate(const SueColumns<N> &layout) : columns(layout.data()), count(static_cast<int32_t>(N)) {}
};

/* ---- cells and columns ---- */

consteval BlibSueCell sueNullCell() { return BlibSueCell{BLIB_SUE_NULL, {0, {}}}; }
consteval BlibSueCell sueIntCell(int32_t value) { return BlibSueCell{BLIB_SUE_INT, {value, {}}}; }
consteval BlibSueCell sueTextCell(const char *value) {
  BlibSueCell cell{BLIB_SUE_STRING, {0, {}}};
  size_t i = 0;
  for (; value[i] != '\0'; i++) {
    if (i + 1 >= sizeof cell.data.s_value) throw "default text longer than a cell holds";
    cell.data.s_value[i] = value[i];
  }
  return cell;
}

/* An integer column with an integer default (0 unless given). */
consteval BlibSueColumn sueInt(const char *name, int32_t defaultValue = 0, BlibSueCellRule rule = nullptr) {
  return BlibSueColumn{name, BLIB_SUE_SQL_INTEGER, sueIntCell(defaultValue), {rule}};
}
/* An integer column whose default is NULL. */
consteval BlibSueColumn sueIntNull(const char *name, BlibSueCellRule rule = nullptr) {
  return BlibSueColumn{name, BLIB_SUE_SQL_INTEGER, sueNullCell(), {rule}};
}
/* A varchar(90) column with a text default ("" unless given). */
consteval BlibSueColumn sueText(const char *name, const char *defaultValue = "", BlibSueCellRule rule = nullptr) {
  return BlibSueColumn{name, BLIB_SUE_SQL_VARCHAR, sueTextCell(defaultValue), {rule}};
}

/* ---- names ---- */

constexpr char sueLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/* Equal names, without regard to case. */
constexpr bool sueSameName(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (; *a != '\0' && *b != '\0'; a++, b++)
    if (sueLower(*a) != sueLower(*b)) return false;
  return *a == *b;
}

template <size_t N>
consteval size_t sueColumnIndex(const SueColumns<N> &layout, const char *name) {
  for (size_t i = 0; i < N; i++)
    if (sueSameName(layout[i].name, name)) return i;
  throw "the layout has no column of this name";
}

template <size_t N>
consteval bool sueHasColumn(const SueColumns<N> &layout, const char *name) {
  for (size_t i = 0; i < N; i++)
    if (sueSameName(layout[i].name, name)) return true;
  return false;
}

/* ---- the first version, in full ---- */

template <class... Column>
consteval SueColumns<sizeof...(Column)> sueColumns(Column... columns) {
  SueColumns<sizeof...(Column)> layout{columns...};
  for (size_t i = 0; i < layout.size(); i++)
    for (size_t j = i + 1; j < layout.size(); j++)
      if (sueSameName(layout[i].name, layout[j].name)) throw "a column is listed twice";
  return layout;
}

/* ---- changes ---- */

/* Adds columns at the end. */
template <size_t N, class... Column>
consteval SueColumns<N + sizeof...(Column)> sueAppend(const SueColumns<N> &layout, Column... columns) {
  SueColumns<N + sizeof...(Column)> result{};
  for (size_t i = 0; i < N; i++) result[i] = layout[i];
  size_t at = N;
  for (const BlibSueColumn &column : {columns...}) {
    if (sueHasColumn(layout, column.name)) throw "the layout already has this column";
    result[at++] = column;
  }
  return result;
}

/* Adds columns right after the named one. */
template <size_t N, class... Column>
consteval SueColumns<N + sizeof...(Column)> sueInsertAfter(const SueColumns<N> &layout, const char *after,
                                                            Column... columns) {
  const size_t place = sueColumnIndex(layout, after) + 1;
  SueColumns<N + sizeof...(Column)> result{};
  size_t at = 0;
  for (size_t i = 0; i < place; i++) result[at++] = layout[i];
  for (const BlibSueColumn &column : {columns...}) {
    if (sueHasColumn(layout, column.name)) throw "the layout already has this column";
    result[at++] = column;
  }
  for (size_t i = place; i < N; i++) result[at++] = layout[i];
  return result;
}

/* Drops the named columns; the others keep their order. */
template <size_t N, class... Name>
consteval SueColumns<N - sizeof...(Name)> sueRemove(const SueColumns<N> &layout, Name... names) {
  static_assert(sizeof...(Name) < N, "a layout keeps at least its key");
  const char *drop[] = {names...};
  for (size_t k = 0; k < sizeof...(Name); k++) {
    (void)sueColumnIndex(layout, drop[k]);
    for (size_t m = k + 1; m < sizeof...(Name); m++)
      if (sueSameName(drop[k], drop[m])) throw "a column is removed twice";
  }
  SueColumns<N - sizeof...(Name)> result{};
  size_t at = 0;
  for (size_t i = 0; i < N; i++) {
    bool dropped = false;
    for (const char *name : drop) dropped = dropped || sueSameName(layout[i].name, name);
    if (!dropped) result[at++] = layout[i];
  }
  return result;
}

/* A new column takes the place of the named one (whose values are then
** not carried over unless the new column has the same name). */
template <size_t N>
consteval SueColumns<N> sueReplace(const SueColumns<N> &layout, const char *old, BlibSueColumn column) {
  const size_t place = sueColumnIndex(layout, old);
  for (size_t i = 0; i < N; i++)
    if (i != place && sueSameName(layout[i].name, column.name)) throw "the layout already has this column";
  SueColumns<N> result = layout;
  result[place] = column;
  return result;
}

/* Puts one value rule (or none: nullptr) on the named columns. */
template <size_t N, class... Name>
consteval SueColumns<N> sueSetRule(const SueColumns<N> &layout, BlibSueCellRule rule, Name... names) {
  SueColumns<N> result = layout;
  for (const char *name : {names...}) result[sueColumnIndex(layout, name)].valueRule.cell = rule;
  return result;
}

/* A value rule and the column it goes on, for sueSetRules. */
struct SueRuleOn {
  const char *column;
  BlibSueCellRule rule;
};

/* Puts each rule on its column. */
template <size_t N, class... Rule>
consteval SueColumns<N> sueSetRules(const SueColumns<N> &layout, Rule... rules) {
  SueColumns<N> result = layout;
  for (const SueRuleOn &on : {rules...}) result[sueColumnIndex(layout, on.column)].valueRule.cell = on.rule;
  return result;
}

/* The same columns without any value rule. */
template <size_t N>
consteval SueColumns<N> sueClearRules(const SueColumns<N> &layout) {
  SueColumns<N> result = layout;
  for (BlibSueColumn &column : result) column.valueRule.cell = nullptr;
  return result;
}

/* A new default for the named column. */
template <size_t N>
consteval SueColumns<N> sueSetDefault(const SueColumns<N> &layout, const char *name, BlibSueCell value) {
  SueColumns<N> result = layout;
  result[sueColumnIndex(layout, name)].defaultValue = value;
  return result;
}

/* The named columns of a layout, in the order named (a table split off
** another, or one reordered). */
template <size_t N, class... Name>
consteval SueColumns<sizeof...(Name)> sueSelect(const SueColumns<N> &layout, Name... names) {
  SueColumns<sizeof...(Name)> result{};
  size_t at = 0;
  for (const char *name : {names...}) result[at++] = layout[sueColumnIndex(layout, name)];
  for (size_t i = 0; i < result.size(); i++)
    for (size_t j = i + 1; j < result.size(); j++)
      if (sueSameName(result[i].name, result[j].name)) throw "a column is selected twice";
  return result;
}
