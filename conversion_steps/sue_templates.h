/*
** Column templates: how a conversion family writes down the layout of each
** version of its table.
**
** A template is a constant array of BlibSueColumn (name, SQL type, default
** cell, value rule), first column theclientsuniqueid. The first version of
** a chain is written in full with sueColumns(); every later version is
** written as the next version of the one before it, with the changes that
** version makes, in the order the versions were defined:
**
**   constexpr auto kBbp_1 = sueNextVersionOf(kBbp_0, sueAppend(sueInt("maxnumadchreservation", 128, modifyMax)));
**   constexpr auto kRes_2 = sueNextVersionOf(kRes_1, sueRemove("haveRET", "antennaType"));
**   constexpr auto kRes_3 = sueNextVersionOf(kRes_2, sueSetRule(correctBand, "band"));
**   constexpr auto kRes_4 = sueNextVersionOf(kRes_3);   // the same columns
**   static_assert(kRes_2.size() == 8);
**
** The changes: sueAppend, sueInsertAfter, sueRemove, sueReplace, sueSetRule,
** sueSetRules, sueSetDefault and sueSelect (the named columns only, in the
** order named); they apply from left to right.
**
** A version's value rules belong to the step that writes that version:
** they run once, on the way into it. When its template serves as the old
** layout of the next step only its names and SQL types count, and the next
** version must not run them again (a value doubled twice, a column read
** that is gone). So sueNextVersionOf starts from the columns of the version
** before without their rules, and the version names its own. There is no
** other way to build a later version from an earlier one, so no version can
** run the rules of the one before by mistake.
**
** The builders run at compile time only. A change that names a column the
** layout does not have, or adds one it already has, stops the build; and
** the column count of each version is a constant its family checks with
** static_assert. Names are matched without regard to case, as the library
** and the database match them.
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

/* Names of tables and columns in order without regard to case, as the
** database and its catalogue treat them: negative, zero or positive as a
** comes before, with or after b (letters compare as lower case, bytes
** unsigned); a null name comes before any other. */
constexpr int sueCompareNames(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  for (;; a++, b++) {
    const unsigned char x = static_cast<unsigned char>(sueLower(*a)), y = static_cast<unsigned char>(sueLower(*b));
    if (x != y || x == '\0') return x - y;
  }
}

/* Equal names, without regard to case. */
constexpr bool sueSameName(const char *a, const char *b) { return sueCompareNames(a, b) == 0; }

/* ---- the first version, in full ---- */

template <class... Column>
consteval SueColumns<sizeof...(Column)> sueColumns(Column... columns) {
  SueColumns<sizeof...(Column)> layout{columns...};
  for (size_t i = 0; i < layout.size(); i++)
    for (size_t j = i + 1; j < layout.size(); j++)
      if (sueSameName(layout[i].name, layout[j].name)) throw "a column is listed twice";
  return layout;
}

/* ---- the changes of a later version ---- */

/* The columns of a version while its changes apply, with room for every
** column the changes add. */
template <size_t Capacity>
struct SueDraft {
  BlibSueColumn columns[Capacity] = {};
  size_t count = 0;

  /* constexpr rather than consteval: clang 14 refuses a consteval call on a
  ** draft passed by reference into the consteval changes below. Only those
  ** call them, so they still run at compile time only. */
  constexpr size_t indexOf(const char *name) const {
    for (size_t i = 0; i < count; i++)
      if (sueSameName(columns[i].name, name)) return i;
    throw "the layout has no column of this name";
  }
  constexpr bool has(const char *name) const {
    for (size_t i = 0; i < count; i++)
      if (sueSameName(columns[i].name, name)) return true;
    return false;
  }
  constexpr void insert(size_t place, const BlibSueColumn &column) {
    if (has(column.name)) throw "the layout already has this column";
    for (size_t i = count; i > place; i--) columns[i] = columns[i - 1];
    columns[place] = column;
    count++;
  }
  constexpr void erase(size_t place) {
    for (size_t i = place; i + 1 < count; i++) columns[i] = columns[i + 1];
    count--;
  }
};

/* Each change says how many columns it adds at most (for the draft's room)
** and how many columns a layout of n columns has after it. */

template <size_t K>
struct SueAppendChange {
  static constexpr size_t added = K;
  static constexpr size_t sizeAfter(size_t n) { return n + K; }
  BlibSueColumn columns[K];
  template <size_t C>
  consteval void apply(SueDraft<C> &draft) const {
    for (const BlibSueColumn &column : columns) draft.insert(draft.count, column);
  }
};

template <size_t K>
struct SueInsertAfterChange {
  static constexpr size_t added = K;
  static constexpr size_t sizeAfter(size_t n) { return n + K; }
  const char *after;
  BlibSueColumn columns[K];
  template <size_t C>
  consteval void apply(SueDraft<C> &draft) const {
    size_t place = draft.indexOf(after) + 1;
    for (const BlibSueColumn &column : columns) draft.insert(place++, column);
  }
};

template <size_t K>
struct SueRemoveChange {
  static constexpr size_t added = 0;
  static constexpr size_t sizeAfter(size_t n) { return n - K; }
  const char *names[K];
  template <size_t C>
  consteval void apply(SueDraft<C> &draft) const {
    for (const char *name : names) draft.erase(draft.indexOf(name));
    if (draft.count == 0) throw "a layout keeps at least its key";
  }
};

struct SueReplaceChange {
  static constexpr size_t added = 0;
  static constexpr size_t sizeAfter(size_t n) { return n; }
  const char *old;
  BlibSueColumn column;
  template <size_t C>
  consteval void apply(SueDraft<C> &draft) const {
    const size_t place = draft.indexOf(old);
    draft.erase(place);
    draft.insert(place, column);
  }
};

/* A value rule and the column it goes on, for sueSetRules. */
struct SueRuleOn {
  const char *column;
  BlibSueCellRule rule;
};

template <size_t K>
struct SueSetRulesChange {
  static constexpr size_t added = 0;
  static constexpr size_t sizeAfter(size_t n) { return n; }
  SueRuleOn rules[K];
  template <size_t C>
  consteval void apply(SueDraft<C> &draft) const {
    for (const SueRuleOn &on : rules) draft.columns[draft.indexOf(on.column)].valueRule.cell = on.rule;
  }
};

struct SueSetDefaultChange {
  static constexpr size_t added = 0;
  static constexpr size_t sizeAfter(size_t n) { return n; }
  const char *name;
  BlibSueCell value;
  template <size_t C>
  consteval void apply(SueDraft<C> &draft) const {
    draft.columns[draft.indexOf(name)].defaultValue = value;
  }
};

template <size_t K>
struct SueSelectChange {
  static constexpr size_t added = 0;
  static constexpr size_t sizeAfter(size_t) { return K; }
  const char *names[K];
  template <size_t C>
  consteval void apply(SueDraft<C> &draft) const {
    SueDraft<C> selected;
    for (const char *name : names) selected.insert(selected.count, draft.columns[draft.indexOf(name)]);
    draft = selected;
  }
};

/* Adds columns at the end. */
template <class... Column>
consteval SueAppendChange<sizeof...(Column)> sueAppend(Column... columns) {
  return {{columns...}};
}
/* Adds columns right after the named one. */
template <class... Column>
consteval SueInsertAfterChange<sizeof...(Column)> sueInsertAfter(const char *after, Column... columns) {
  return {after, {columns...}};
}
/* Drops the named columns; the others keep their order. */
template <class... Name>
consteval SueRemoveChange<sizeof...(Name)> sueRemove(Name... names) {
  return {{names...}};
}
/* A new column takes the place of the named one (whose values are then not
** carried over unless the new column has the same name). */
consteval SueReplaceChange sueReplace(const char *old, BlibSueColumn column) { return {old, column}; }
/* Puts one value rule on the named columns. */
template <class... Name>
consteval SueSetRulesChange<sizeof...(Name)> sueSetRule(BlibSueCellRule rule, Name... names) {
  return {{SueRuleOn{names, rule}...}};
}
/* Puts each rule on its column. */
template <class... Rule>
consteval SueSetRulesChange<sizeof...(Rule)> sueSetRules(Rule... rules) {
  return {{rules...}};
}
/* A new default for the named column. */
consteval SueSetDefaultChange sueSetDefault(const char *name, BlibSueCell value) { return {name, value}; }
/* Only the named columns, in the order named (a table split off another,
** or one reordered). */
template <class... Name>
consteval SueSelectChange<sizeof...(Name)> sueSelect(Name... names) {
  return {{names...}};
}

template <size_t N, class... Change>
consteval size_t sueSizeAfter() {
  size_t n = N;
  ((n = Change::sizeAfter(n)), ...);
  return n;
}

/* The next version of a layout: its columns without their value rules,
** then the changes, from left to right. */
template <size_t N, class... Change>
consteval SueColumns<sueSizeAfter<N, Change...>()> sueNextVersionOf(const SueColumns<N> &previous,
                                                                     Change... changes) {
  SueDraft<N + (Change::added + ... + 0)> draft;
  for (const BlibSueColumn &column : previous) {
    draft.columns[draft.count] = column;
    draft.columns[draft.count++].valueRule.cell = nullptr;
  }
  (changes.apply(draft), ...);
  SueColumns<sueSizeAfter<N, Change...>()> layout{};
  if (draft.count != layout.size()) throw "the changes do not add up to the layout's size";
  for (size_t i = 0; i < layout.size(); i++) layout[i] = draft.columns[i];
  return layout;
}
