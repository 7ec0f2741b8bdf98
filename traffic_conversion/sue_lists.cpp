/*
** The step lists of the trigger runs, in their fixed order. Each list holds
** every step that exists, each with its position in the full list and the
** name its failure message carries; a table family adds its steps here at
** their positions.
*/
#include "mpswaue_runs.h"

#include "antenna_branch_tables.h"
#include "baseband_pool_tables.h"
#include "resource_manager_tables.h"
#include "ret_profile_tables.h"

/* One entry: position, the step, and its name as the list traces it. */
#define SUE_ENTRY(position, step) {position, step, #step}

const std::vector<SueListEntry> MPSWAUE_convertList = {
    SUE_ENTRY(1, Convert_LrsRcRfAccessResMgrC_9_to_SccRcResMgrC_1),
    SUE_ENTRY(2, Convert_LrsRcRfapAntennaBranch_3_to_SccRcAntennaBranch_1),
    SUE_ENTRY(8, Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1),
    SUE_ENTRY(21, Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1),
    SUE_ENTRY(25, Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2),
    SUE_ENTRY(35, Convert_SccRcResMgrC_1_to_SccRcResMgrC_2),
    SUE_ENTRY(40, Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3),
    SUE_ENTRY(74, Convert_SccRcResMgrC_2_to_SccRcResMgrC_3),
    SUE_ENTRY(87, Convert_SccRcAntennaBranch_1_to_SccRcAntennaBranch_2),
    SUE_ENTRY(92, Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2),
    SUE_ENTRY(93, Convert_ChcRrhBbpData_2_to_ChcRrhBbpData_3),
    SUE_ENTRY(144, Convert_ChcRrhBbpData_3_to_ChcRrhBbpData_4),
};

const std::vector<SueListEntry> MPSWAUE_finishList = {
    SUE_ENTRY(1, Finish_LrsRcRfAccessResMgrC_9),
    SUE_ENTRY(2, Finish_LrsRcRfapAntennaBranch_3),
    SUE_ENTRY(8, Finish_LrsRcRfapRetHandlerC_3_1),
    SUE_ENTRY(22, Finish_EqcRrhBbpData_3),
    SUE_ENTRY(31, Finish_SccRcRetProfileHandlerC_1),
    SUE_ENTRY(45, Finish_SccRcResMgrC_1),
    SUE_ENTRY(50, Finish_SccRcRetProfileHandlerC_2),
    SUE_ENTRY(88, Finish_SccRcResMgrC_2),
    SUE_ENTRY(101, Finish_SccRcAntennaBranch_1),
    SUE_ENTRY(106, Finish_ChcRrhBbpData_1),
    SUE_ENTRY(107, Finish_ChcRrhBbpData_2),
    SUE_ENTRY(158, Finish_ChcRrhBbpData_3),
};

const std::vector<SueListEntry> MPSWAUE_zbtInitiateList = {
};
