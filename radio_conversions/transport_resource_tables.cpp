/*
** Transport resource handler and HSDPA Iub data tables (see
** transport_resource_tables.h): the layouts of the versions and the steps
** as rows. No column has a value rule.
*/
#include "transport_resource_tables.h"

namespace {

/* ---- layouts ---- */

/* The names of this chain are spelled in lower case. */
constexpr auto kChcTrhResourceHandlerC_1 =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("atm"), sueInt("ipv4"), sueInt("ipAccessHostEtFroId"));
// Each link appends one column to the layout before it, so version 2 is version 1's four columns
// followed by featureStateDualStackIub.
constexpr auto kChcTrhResourceHandlerC_2 = sueNextVersionOf(kChcTrhResourceHandlerC_1, sueAppend(sueInt("featureStateDualStackIub")));

// Pins the widths at compile time, 4 then 5 columns, so an edit that changes either layout's
// column count fails the build here.
static_assert(kChcTrhResourceHandlerC_1.size() == 4 && kChcTrhResourceHandlerC_2.size() == 5);

// The first layout of the HSDPA chain has only two columns; each later link adds one after the
// existing ones.
constexpr auto kEqcRrhHsdpaIubData_1 = sueColumns(sueInt("theclientsuniqueid"), sueInt("hsMaxRate"));
constexpr auto kEqcRrhHsdpaIubData_2 = sueNextVersionOf(kEqcRrhHsdpaIubData_1, sueAppend(sueInt("hsDataFrameDelayThreshold", 60)));
// This link crosses from the Eqc name to the Chc name but keeps building on EqcRrhHsdpaIubData_2,
// so its columns are the three earlier ones plus schHsFlowControlOnOff.
constexpr auto kChcRrhHsdpaIubData_1 = sueNextVersionOf(kEqcRrhHsdpaIubData_2, sueAppend(sueInt("schHsFlowControlOnOff", 158)));
/* The Iub manager table starts with the same four columns: the last link
** only renames the table. */
constexpr auto kChcHschIubMgrC_1 = sueNextVersionOf(kChcRrhHsdpaIubData_1);

static_assert(kEqcRrhHsdpaIubData_1.size() == 2 && kEqcRrhHsdpaIubData_2.size() == 3);
// The equal widths, 4 and 4, confirm that the rename link adds no column.
static_assert(kChcRrhHsdpaIubData_1.size() == 4 && kChcHschIubMgrC_1.size() == 4);

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {"ChcConvert_ChcTrhResourceHandlerC_1_to_ChcTrhResourceHandlerC_2", SUE_MODIFY, "chctrhresourcehandlerc_1",
     kChcTrhResourceHandlerC_1, "chctrhresourcehandlerc_2", kChcTrhResourceHandlerC_2},
    {"Convert_ChcRrhHsdpaIubData_1_to_ChcHschIubMgrC_1", SUE_MODIFY, "ChcRrhHsdpaIubData_1", kChcRrhHsdpaIubData_1,
     "ChcHschIubMgrC_1", kChcHschIubMgrC_1},
    {"Convert_EqcRrhHsdpaIubData_1_to_EqcRrhHsdpaIubData_2", SUE_MODIFY, "EqcRrhHsdpaIubData_1",
     kEqcRrhHsdpaIubData_1, "EqcRrhHsdpaIubData_2", kEqcRrhHsdpaIubData_2},
    {"Convert_EqcRrhHsdpaIubData_2_to_ChcRrhHsdpaIubData_1", SUE_MODIFY, "EqcRrhHsdpaIubData_2",
     kEqcRrhHsdpaIubData_2, "ChcRrhHsdpaIubData_1", kChcRrhHsdpaIubData_1},
    {"Finish_ChcTrhResourceHandlerC_1", SUE_FINISH, "chctrhresourcehandlerc_1"},
    {"Finish_ChcRrhHsdpaIubData_1", SUE_FINISH, "ChcRrhHsdpaIubData_1"},
    {"Finish_EqcRrhHsdpaIubData_1", SUE_FINISH, "EqcRrhHsdpaIubData_1"},
    {"Finish_EqcRrhHsdpaIubData_2", SUE_FINISH, "EqcRrhHsdpaIubData_2"},
};

}  // namespace

// The step count comes from the array's size, so it follows kSteps without editing: eight rows
// now, four conversions and four finishes, give 8.
const SueFamily transportResourceFamily = {"transport resource handler and HSDPA Iub", kSteps,
                                           sizeof kSteps / sizeof kSteps[0]};

// Each row of kSteps gets a line here, with the step name its row carries and that the header
// declares; a new row needs both a line here and a declaration there.
SUE_DEFINE_STEP(kSteps, ChcConvert_ChcTrhResourceHandlerC_1_to_ChcTrhResourceHandlerC_2)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhHsdpaIubData_1_to_ChcHschIubMgrC_1)
SUE_DEFINE_STEP(kSteps, Convert_EqcRrhHsdpaIubData_1_to_EqcRrhHsdpaIubData_2)
SUE_DEFINE_STEP(kSteps, Convert_EqcRrhHsdpaIubData_2_to_ChcRrhHsdpaIubData_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcTrhResourceHandlerC_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhHsdpaIubData_1)
SUE_DEFINE_STEP(kSteps, Finish_EqcRrhHsdpaIubData_1)
SUE_DEFINE_STEP(kSteps, Finish_EqcRrhHsdpaIubData_2)
