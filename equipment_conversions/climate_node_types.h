/*
** Climate parameters by node type: the default parameters of the climate
** cabinet for each Zbt type of the node (0 ... 19), as the SET_ZBT_TYPE
** request writes them into a new climate cabinet parameter table, and how a
** type's entries map onto the table's columns param0 ... param49.
**
** A type's row holds 50 entries: entries 0 ... 7 are param0 ... param7,
** param8 ... param10 are always 0, entries 8 ... 46 are param11 ... param49,
** entries 47 ... 49 are not used. Types 7 ... 14 and 16 ... 19 are
** supported; the rows of the others are all zero.
**
** The version-3 table differs from the version-4 table in one row: type 12
** had an older default set there (the set the climate cabinet conversion
** replaces by the current one).
*/
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

constexpr int32_t CLIM_ZBT_TYPES = 20;
constexpr int32_t CLIM_PARAMS = 50; /* param0 ... param49 */

/* A type's row in entry order. */
using ClimEntries = std::array<int32_t, CLIM_PARAMS>;
/* The values of param0 ... param49. */
using ClimParams = std::array<int32_t, CLIM_PARAMS>;
using ClimTable = std::array<ClimEntries, CLIM_ZBT_TYPES>;

/* The supported types as a mask over type - 7, for types 7 ... 19. */
constexpr int32_t CLIM_FIRST_SUPPORTED_TYPE = 7;
constexpr int32_t CLIM_LAST_SUPPORTED_TYPE = 19;
constexpr uint32_t CLIM_SUPPORTED_TYPE_MASK = 0x1EFF;

constexpr bool climZbtTypeSupported(int32_t zbtType) {
  if (zbtType < CLIM_FIRST_SUPPORTED_TYPE || zbtType > CLIM_LAST_SUPPORTED_TYPE) return false;
  return ((CLIM_SUPPORTED_TYPE_MASK >> (zbtType - CLIM_FIRST_SUPPORTED_TYPE)) & 1u) != 0;
}

/* A row whose leading entries are given; the rest are 0. */
constexpr ClimEntries climRow(std::initializer_list<int32_t> leading) {
  ClimEntries row{};
  size_t i = 0;
  for (int32_t value : leading) row[i++] = value;
  return row;
}

/* The columns a type's row is written into. */
constexpr ClimParams climParamsOfEntries(const ClimEntries &entries) {
  ClimParams params{};
  for (int32_t i = 0; i <= 7; i++) params[i] = entries[i];
  for (int32_t i = 8; i <= 46; i++) params[i + 3] = entries[i];
  return params;
}

/*                                  param: 0  1   2   3   4   5   6   7  11   12   13   14   15   16 */
inline constexpr ClimTable climCabinetParams4ByZbtType = {{
    {}, {}, {}, {}, {}, {}, {}, /* types 0 ... 6: not supported */
    /*  7 */ climRow({1, 1, 43, 90, 15, 14, 10, 50, 10, 10, 10, 0, 10, 100}),
    /*  8 */ climRow({1, 3, 94, 70, 20, 0, 0, 0, 6, 50, 6, 100, 6, 0}),
    /*  9 */ climRow({1, 1, 43, 70, 20, 0, 0, 0, 7, 0, 7, 0, 7, 0}),
    /* 10 */ climRow({1, 1, 43, 70, 20, 0, 0, 0, 7, 0, 7, 101, 7, 0}),
    /* 11 */ climRow({1, 4, 67, 70, 20, 0, 0, 0, 4, 38, 4, 100, 4, 0}),
    /* 12 */ climRow({1, 2, 43, 70, 20, 15, 10, 53, 3, 0, 3, 0, 3, 0}),
    /* 13 */ climRow({1, 2, 65, 70, 20, 10, 10, 50, 6, 50, 6, 100, 6, 0}),
    /* 14 */ climRow({1, 1, 43, 70, 20, 0, 0, 0, 100, 0, 100, 0, 100, 0}),
    /* 15 */ {}, /* not supported */
    /* 16 */ climRow({1, 2, 155, 70, 20, 0, 0, 0, 6, 50, 6, 100, 6, 0}),
    /* 17 */ climRow({1, 3, 45, 70, 20, 0, 0, 0, 6, 50, 6, 100, 6, 0}),
    /* 18 */ climRow({1, 3, 65, 70, 20, 0, 0, 0, 6, 40, 5, 90, 5, 0}),
    /* 19 */ climRow({1, 2, 43, 90, 15, 14, 10, 50, 10, 10, 10, 100, 10, 0}),
}};

/* Type 12's older default set, the only row in which version 3 differs. */
constexpr int32_t CLIM_OLD_DEFAULTS_TYPE = 12;
inline constexpr ClimEntries climOldDefaultsOfType12 = climRow({1, 2, 43, 70, 20, 10, 10, 50, 5, 0, 5, 0, 5, 0});

constexpr ClimTable climWithOldDefaults(ClimTable table) {
  table[CLIM_OLD_DEFAULTS_TYPE] = climOldDefaultsOfType12;
  return table;
}
inline constexpr ClimTable climCabinetParams3ByZbtType = climWithOldDefaults(climCabinetParams4ByZbtType);
