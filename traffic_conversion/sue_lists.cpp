/*
** The step lists of the trigger runs, in their fixed order. Each list holds
** every step that exists, each with its position in the full list and the
** name its failure message carries; a table family adds its steps here at
** their positions.
*/
#include "mpswaue_runs.h"

#include "antenna_branch_tables.h"
#include "baseband_pool_tables.h"
#include "device_management_tables.h"
#include "device_requests.h"
#include "device_tables.h"
#include "hs_scheduler_iub_tables.h"
#include "hs_scheduler_manager_tables.h"
#include "hs_scheduler_node_tables.h"
#include "resource_manager_tables.h"
#include "ret_profile_tables.h"
#include "transport_resource_tables.h"

/* One entry: position, the step, and its name as the list traces it. */
#define SUE_ENTRY(position, step) {position, step, #step}

// Runs the conversion steps in rising position order, 53 entries numbered from 1 to 161 with gaps
// between them. SUE_ENTRY(61, ecRepairDevice) becomes {61, ecRepairDevice, "ecRepairDevice"}, so
// the traced name is the function's identifier text, and renaming a step changes its failure
// message. Steps whose names chain one version into the next keep that chain in rising positions.
// For example, BcLrsHschMgrC 7→8 sits at 6, 8→ChcHschMgrC_1 at 12, and 1→2 at 18. A new step
// therefore goes at an unused position after the step that yields its input version. The vector is
// dynamically initialized at namespace scope, so another file's static initializer must not read
// it.
const std::vector<SueListEntry> MPSWAUE_convertList = {
    SUE_ENTRY(1, Convert_LrsRcRfAccessResMgrC_9_to_SccRcResMgrC_1),
    SUE_ENTRY(2, Convert_LrsRcRfapAntennaBranch_3_to_SccRcAntennaBranch_1),
    SUE_ENTRY(4, ChcConvert_ChcTrhResourceHandlerC_1_to_ChcTrhResourceHandlerC_2),
    SUE_ENTRY(6, Convert_BcLrsHschMgrC_7_to_BcLrsHschMgrC_8),
    SUE_ENTRY(8, Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1),
    SUE_ENTRY(12, Convert_BcLrsHschMgrC_8_to_ChcHschMgrC_1),
    SUE_ENTRY(18, Convert_ChcHschMgrC_1_to_ChcHschMgrC_2),
    SUE_ENTRY(21, Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1),
    SUE_ENTRY(24, Convert_ChcHschZbtMgrC_3_to_ChcHschZbtMgrC_4),
    SUE_ENTRY(25, Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2),
    SUE_ENTRY(28, Convert_ChcHschZbtMgrC_4_to_ChcHschZbtMgrC_5),
    SUE_ENTRY(31, Convert_ChcHschMgrC_2_to_ChcHschMgrC_3),
    SUE_ENTRY(33, Convert_ChcHschMgrC_3_to_ChcHschMgrC_4),
    SUE_ENTRY(34, Convert_ChcHschMgrC_4_to_ChcHschMgrC_5),
    SUE_ENTRY(35, Convert_SccRcResMgrC_1_to_SccRcResMgrC_2),
    SUE_ENTRY(40, Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3),
    SUE_ENTRY(41, Convert_ChcHschZbtMgrC_5_to_ChcHschZbtMgrC_6),
    SUE_ENTRY(42, Convert_ChcHschMgrC_5_to_ChcHschMgrC_6),
    SUE_ENTRY(44, Convert_ChcHschZbtMgrC_6_to_ChcHschZbtMgrC_7),
    SUE_ENTRY(45, Convert_ChcHschMgrC_6_to_ChcHschMgrC_7),
    SUE_ENTRY(52, EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1),
    SUE_ENTRY(53, EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3),
    SUE_ENTRY(61, ecRepairDevice),
    SUE_ENTRY(65, Convert_ChcHschZbtMgrC_7_to_ChcHschZbtMgrC_8),
    SUE_ENTRY(67, Convert_ChcHschMgrC_7_to_ChcHschMgrC_8),
    SUE_ENTRY(70, Convert_ChcRrhHsdpaIubData_1_to_ChcHschIubMgrC_1),
    SUE_ENTRY(73, Convert_ChcHschMgrC_8_to_ChcHschMgrC_9),
    SUE_ENTRY(74, Convert_SccRcResMgrC_2_to_SccRcResMgrC_3),
    SUE_ENTRY(76, Convert_ChcHschIubMgrC_1_to_ChcHschIubMgrC_2),
    SUE_ENTRY(79, Convert_ChcHschMgrC_9_to_ChcHschMgrC_10),
    SUE_ENTRY(81, Convert_ChcHschMgrC_10_to_ChcHschMgrC_11),
    SUE_ENTRY(84, Convert_ChcHschMgrC_11_to_ChcHschMgrC_12),
    SUE_ENTRY(85, Convert_ChcHschZbtMgrC_8_to_ChcHschZbtMgrC_9),
    SUE_ENTRY(87, Convert_SccRcAntennaBranch_1_to_SccRcAntennaBranch_2),
    SUE_ENTRY(92, Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2),
    SUE_ENTRY(93, Convert_ChcRrhBbpData_2_to_ChcRrhBbpData_3),
    SUE_ENTRY(99, Convert_ChcHschIubMgrC_2_to_ChcHschIubMgrC_3),
    SUE_ENTRY(100, Convert_ChcHschZbtMgrC_9_to_ChcHschZbtMgrC_10),
    SUE_ENTRY(101, Convert_ChcHschMgrC_12_to_ChcHschMgrC_13),
    SUE_ENTRY(105, Convert_ChcHschZbtMgrC_10_to_ChcHschZbtMgrC_11),
    SUE_ENTRY(108, Convert_ChcHschMgrC_13_to_ChcHschMgrC_14),
    SUE_ENTRY(111, Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12),
    SUE_ENTRY(124, Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1),
    SUE_ENTRY(126, Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2),
    SUE_ENTRY(129, Convert_ChcHschZbtMgrC_12_to_ChcHschZbtMgrC_13),
    SUE_ENTRY(132, Convert_ChcHschZbtMgrC_13_to_ChcHschZbtMgrC_14),
    SUE_ENTRY(136, Convert_ChcHschCellMgrC_2_to_ChcHschCellMgrC_3),
    SUE_ENTRY(141, Convert_ChcHschCellMgrC_3_to_ChcHschCellMgrC_4),
    SUE_ENTRY(144, Convert_ChcRrhBbpData_3_to_ChcRrhBbpData_4),
    SUE_ENTRY(153, Convert_ChcHschZbtMgrC_14_to_ChcHschZbtMgrC_15),
    SUE_ENTRY(154, Convert_ChcHschZbtMgrC_15_to_ChcHschZbtMgrC_16),
    SUE_ENTRY(159, Convert_ChcHschZbtMgrC_16_to_ChcHschZbtMgrC_17),
    SUE_ENTRY(161, EcConvert_EcDevDeviceData_6_to_EcDevDeviceData_7),
};

// Holds the finish steps, 61 entries, with positions rising from 1 to 176 in this list. Positions
// are counted within this list only and do not line up with the convert list. Finish_ChcHschMgrC_2
// sits at 39, while the convert step out of that version sits at 31. Finish_ChcHschZbtMgrC_1 at 23
// has no matching convert step. This list also names versions the convert list never touches, such
// as Finish_BcLrsHschZbtMgrC_3 at 19 and Finish_EqcNehDeviceData_2 at 28. To place a new finish
// step, compare it against neighbouring finish entries, not against convert positions. Each traced
// name is again the exact identifier text produced by the macro's stringizing.
const std::vector<SueListEntry> MPSWAUE_finishList = {
    SUE_ENTRY(1, Finish_LrsRcRfAccessResMgrC_9),
    SUE_ENTRY(2, Finish_LrsRcRfapAntennaBranch_3),
    SUE_ENTRY(4, Finish_ChcTrhResourceHandlerC_1),
    SUE_ENTRY(6, Finish_BcLrsHschMgrC_7),
    SUE_ENTRY(8, Finish_LrsRcRfapRetHandlerC_3_1),
    SUE_ENTRY(12, Finish_BcLrsHschMgrC_8),
    SUE_ENTRY(18, Finish_ChcHschMgrC_1),
    SUE_ENTRY(19, Finish_BcLrsHschZbtMgrC_3),
    SUE_ENTRY(22, Finish_EqcRrhBbpData_3),
    SUE_ENTRY(23, Finish_ChcHschZbtMgrC_1),
    SUE_ENTRY(27, Finish_ChcHschZbtMgrC_2),
    SUE_ENTRY(28, Finish_EqcNehDeviceData_2),
    SUE_ENTRY(30, Finish_ChcHschZbtMgrC_3),
    SUE_ENTRY(31, Finish_SccRcRetProfileHandlerC_1),
    SUE_ENTRY(34, Finish_ChcHschZbtMgrC_4),
    SUE_ENTRY(39, Finish_ChcHschMgrC_2),
    SUE_ENTRY(41, Finish_ChcHschMgrC_3),
    SUE_ENTRY(42, Finish_ChcHschMgrC_4),
    SUE_ENTRY(44, Finish_EcDevDeviceData_1),
    SUE_ENTRY(45, Finish_SccRcResMgrC_1),
    SUE_ENTRY(50, Finish_SccRcRetProfileHandlerC_2),
    SUE_ENTRY(51, Finish_ChcHschZbtMgrC_5),
    SUE_ENTRY(52, Finish_ChcHschMgrC_5),
    SUE_ENTRY(54, Finish_ChcHschZbtMgrC_6),
    SUE_ENTRY(55, Finish_ChcHschMgrC_6),
    SUE_ENTRY(63, Finish_EqcNehDevMgtData_1),
    SUE_ENTRY(64, Finish_EcDevDeviceData_2),
    SUE_ENTRY(76, Finish_EcDevDeviceData_3),
    SUE_ENTRY(77, Finish_EcDevMgtData_1),
    SUE_ENTRY(79, Finish_ChcHschZbtMgrC_7),
    SUE_ENTRY(81, Finish_ChcHschMgrC_7),
    SUE_ENTRY(84, Finish_ChcRrhHsdpaIubData_1),
    SUE_ENTRY(87, Finish_ChcHschMgrC_8),
    SUE_ENTRY(88, Finish_SccRcResMgrC_2),
    SUE_ENTRY(90, Finish_ChcHschIubMgrC_1),
    SUE_ENTRY(93, Finish_ChcHschMgrC_9),
    SUE_ENTRY(95, Finish_ChcHschMgrC_10),
    SUE_ENTRY(98, Finish_ChcHschMgrC_11),
    SUE_ENTRY(99, Finish_ChcHschZbtMgrC_8),
    SUE_ENTRY(101, Finish_SccRcAntennaBranch_1),
    SUE_ENTRY(106, Finish_ChcRrhBbpData_1),
    SUE_ENTRY(107, Finish_ChcRrhBbpData_2),
    SUE_ENTRY(113, Finish_ChcHschIubMgrC_2),
    SUE_ENTRY(114, Finish_ChcHschMgrC_12),
    SUE_ENTRY(115, Finish_ChcHschZbtMgrC_9),
    SUE_ENTRY(118, Finish_ChcHschZbtMgrC_10),
    SUE_ENTRY(121, Finish_ChcHschMgrC_13),
    SUE_ENTRY(130, Finish_ChcHschZbtMgrC_11),
    SUE_ENTRY(137, Finish_ChcHschMgrC_14),
    SUE_ENTRY(140, Finish_ChcHschCellMgrC_1),
    SUE_ENTRY(142, Finish_EcDevDeviceData_4),
    SUE_ENTRY(143, Finish_ChcHschZbtMgrC_12),
    SUE_ENTRY(146, Finish_ChcHschZbtMgrC_13),
    SUE_ENTRY(150, Finish_ChcHschCellMgrC_2),
    SUE_ENTRY(155, Finish_ChcHschCellMgrC_3),
    SUE_ENTRY(158, Finish_ChcRrhBbpData_3),
    SUE_ENTRY(167, Finish_EcDevDeviceData_5),
    SUE_ENTRY(168, Finish_ChcHschZbtMgrC_14),
    SUE_ENTRY(169, Finish_ChcHschZbtMgrC_15),
    SUE_ENTRY(174, Finish_ChcHschZbtMgrC_16),
    SUE_ENTRY(176, Finish_EcDevDeviceData_6),
};

// Carries the three conversions that take BcLrsHschZbtMgrC_3 up to ChcHschZbtMgrC_3, at contiguous
// positions 1, 2 and 3. Each step reads the version the step before it writes. The convert list
// has no step out of ChcHschZbtMgrC versions 1 or 2. Its ZbtMgrC chain starts at position 24 with
// ChcHschZbtMgrC_3→4, which is the version this list ends on. So a run that reaches that convert
// step depends on this list having produced version 3. Adding a ZbtMgrC step below version 3
// therefore belongs here, and this list's positions are its own, separate from the other two
// lists.
const std::vector<SueListEntry> MPSWAUE_zbtInitiateList = {
    SUE_ENTRY(1, Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1),
    SUE_ENTRY(2, Convert_ChcHschZbtMgrC_1_to_ChcHschZbtMgrC_2),
    SUE_ENTRY(3, Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3),
};
