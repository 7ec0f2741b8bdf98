/*
** Radio configuration antenna branch tables (see antenna_branch_tables.h):
** the layouts, the two value rules and the steps as rows.
*/
#include "antenna_branch_tables.h"

#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "SccRcAntennaBranch";

/* ---- value rules ---- */

/* 32-bit arithmetic as the stored values have it (wrapping, never
** undefined). */
int32_t wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

/* Band edges are now kept in units half the old size. */
void multWith2(BlibSueCell *cell, BlibSueTable *, int32_t, int32_t) {
  TE_ENTRY_TRACE("multWith2");
  cell->data.i_value = wrap(static_cast<int64_t>(cell->data.i_value) * 2);
  TE_RETURN_TRACE();
}

/* Branch x is branch r of resource q (two branches per resource: x = 2q + r);
** the new numbering gives each resource room for 50 branches: 50q + r.
** Division truncates toward zero and an odd x takes its resource from
** x - 1, so a negative odd x gets r = -1 (-1 becomes -51). */
void calcClientsUniqueId(BlibSueCell *cell, BlibSueTable *, int32_t, int32_t) {
  TE_ENTRY_TRACE("calcClientsUniqueId");
  const int64_t x = cell->data.i_value;
  const int64_t r = x - 2 * (x / 2);
  const int64_t q = r != 0 ? (x - 1) / 2 : x / 2;
  cell->data.i_value = wrap(50 * q + r);
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

constexpr auto kLrsRcRfapAntennaBranch_3 = sueColumns(sueInt("theclientsuniqueid"), sueInt("antennaSupervisionThreshold"),
                                                      sueInt("fqBandLowEdge"), sueInt("fqBandHighEdge"));
constexpr auto kSccRcAntennaBranch_1 =
    sueNextVersionOf(kLrsRcRfapAntennaBranch_3, sueSetRule(multWith2, "fqBandLowEdge", "fqBandHighEdge"));
constexpr auto kSccRcAntennaBranch_2 =
    sueNextVersionOf(kSccRcAntennaBranch_1, sueSetRule(calcClientsUniqueId, "theclientsuniqueid"));

static_assert(kLrsRcRfapAntennaBranch_3.size() == 4 && kSccRcAntennaBranch_1.size() == 4 &&
              kSccRcAntennaBranch_2.size() == 4);

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {"Convert_LrsRcRfapAntennaBranch_3_to_SccRcAntennaBranch_1", SUE_MODIFY, "LrsRcRfapAntennaBranch_3",
     kLrsRcRfapAntennaBranch_3, "SccRcAntennaBranch_1", kSccRcAntennaBranch_1},
    {"Convert_SccRcAntennaBranch_1_to_SccRcAntennaBranch_2", SUE_MODIFY, "SccRcAntennaBranch_1", kSccRcAntennaBranch_1,
     "SccRcAntennaBranch_2", kSccRcAntennaBranch_2},
    {"Finish_LrsRcRfapAntennaBranch_3", SUE_FINISH, "LrsRcRfapAntennaBranch_3"},
    {"Finish_SccRcAntennaBranch_1", SUE_FINISH, "SccRcAntennaBranch_1"},
};

}  // namespace

const SueFamily antennaBranchFamily = {"antenna branch", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, Convert_LrsRcRfapAntennaBranch_3_to_SccRcAntennaBranch_1)
SUE_DEFINE_STEP(kSteps, Convert_SccRcAntennaBranch_1_to_SccRcAntennaBranch_2)
SUE_DEFINE_STEP(kSteps, Finish_LrsRcRfapAntennaBranch_3)
SUE_DEFINE_STEP(kSteps, Finish_SccRcAntennaBranch_1)
