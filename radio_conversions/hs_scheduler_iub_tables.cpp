/*
** HS-scheduler Iub manager tables (see hs_scheduler_iub_tables.h): the
** layouts of the versions and the steps as rows. No column has a value
** rule.
*/
#include "hs_scheduler_iub_tables.h"

namespace {

/* ---- layouts ---- */

constexpr auto kChcHschIubMgrC_1 = sueColumns(sueInt("theclientsuniqueid"), sueInt("hsMaxRate", 15),
                                              sueInt("hsDataFrameDelayThreshold", 60),
                                              sueInt("schHsFlowControlOnOff", 158));
// Version 2 keeps the four columns of version 1 and appends sixteen rate weights, hsRbrWeight0 to
// hsRbrWeight15. Each defaults to 100, except weight 2 at 50 and weight 4 at 200, so 4 + 16 gives
// the 20 columns checked below.
constexpr auto kChcHschIubMgrC_2 = sueNextVersionOf(
    kChcHschIubMgrC_1,
    sueAppend(sueInt("hsRbrWeight0", 100), sueInt("hsRbrWeight1", 100), sueInt("hsRbrWeight2", 50),
              sueInt("hsRbrWeight3", 100), sueInt("hsRbrWeight4", 200), sueInt("hsRbrWeight5", 100),
              sueInt("hsRbrWeight6", 100), sueInt("hsRbrWeight7", 100), sueInt("hsRbrWeight8", 100),
              sueInt("hsRbrWeight9", 100), sueInt("hsRbrWeight10", 100), sueInt("hsRbrWeight11", 100),
              sueInt("hsRbrWeight12", 100), sueInt("hsRbrWeight13", 100), sueInt("hsRbrWeight14", 100),
              sueInt("hsRbrWeight15", 100)));
// Version 3 puts the two new columns directly after schHsFlowControlOnOff rather than at the end,
// so the sixteen weights stay last; 20 + 2 gives 22.
constexpr auto kChcHschIubMgrC_3 =
    sueNextVersionOf(kChcHschIubMgrC_2, sueInsertAfter("schHsFlowControlOnOff", sueInt("hsAqmCongCtrlSpiOnOff", 158),
                                                       sueInt("hsRbrDiscardProbability", 0)));

// A layout edit that changes a column count stops the build here until these numbers match it.
static_assert(kChcHschIubMgrC_1.size() == 4 && kChcHschIubMgrC_2.size() == 20 && kChcHschIubMgrC_3.size() == 22);

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {"Convert_ChcHschIubMgrC_1_to_ChcHschIubMgrC_2", SUE_CHECKED_MODIFY, "ChcHschIubMgrC_1", kChcHschIubMgrC_1,
     "ChcHschIubMgrC_2", kChcHschIubMgrC_2},
    {"Convert_ChcHschIubMgrC_2_to_ChcHschIubMgrC_3", SUE_CHECKED_MODIFY, "ChcHschIubMgrC_2", kChcHschIubMgrC_2,
     "ChcHschIubMgrC_3", kChcHschIubMgrC_3},
    {"Finish_ChcHschIubMgrC_1", SUE_FINISH, "ChcHschIubMgrC_1"},
    {"Finish_ChcHschIubMgrC_2", SUE_FINISH, "ChcHschIubMgrC_2"},
};

}  // namespace

// The family holds all four rows, and its count follows the array through sizeof.
const SueFamily hsSchedulerIubFamily = {"HS-scheduler Iub manager", kSteps, sizeof kSteps / sizeof kSteps[0]};

// Each line defines the header's step function of that name from its row in kSteps.
SUE_DEFINE_STEP(kSteps, Convert_ChcHschIubMgrC_1_to_ChcHschIubMgrC_2)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschIubMgrC_2_to_ChcHschIubMgrC_3)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschIubMgrC_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschIubMgrC_2)
