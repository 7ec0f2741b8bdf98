/*
** Every entry of the CONVERT, FINISH and ZBTINITIATE step lists stands at
** its position, under the name its failure message carries, and each list
** holds exactly the steps named here, in this order.
**
** And every link of every table chain (a step that converts one version of
** a table into the next, as the families' rows give them) is run by a list
** entry, directly or within a listed step's work, or is stated here as one
** that only requests run, that lies before the versions the runs start
** from, or that nothing calls. A link that nothing runs ends its chain
** there: the newest tables lack its rows, and FINISH drops them with the
** old table.
**
** What FINISH drops by design, whatever rows the table holds, is exactly
** the tables of its list that no list entry carries on (only a request, or
** nothing), and the support system's table.
*/
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "finish_guard.h"
#include "mpswaue_runs.h"
#include "request_service.h"

namespace {

/* The full lists by position, as their failure messages name the steps. */
const char *const kConvertNames[] = {
    "Convert_LrsRcRfAccessResMgrC_9_to_SccRcResMgrC_1",
    "Convert_LrsRcRfapAntennaBranch_3_to_SccRcAntennaBranch_1",
    "ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4",
    "ChcConvert_ChcTrhResourceHandlerC_1_to_ChcTrhResourceHandlerC_2",
    "Convert_EqcRrhOmNodeBData_1_to_ChcRrhOmNodeBData_1",
    "Convert_BcLrsHschMgrC_7_to_BcLrsHschMgrC_8",
    "Convert_EqcRrhHsdpaCellParamData_1_to_ChcRrhHsCellParamData_1",
    "Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1",
    "Convert_LrsPcPossResourceMgrC_6_to_EcPcPossResourceMgrC_1",
    "Convert_BcCemDbId_5_to_SccCemDbId_1",
    "Convert_LrsRcCellCarrierMgrC_4_to_SccRcCarrier_1",
    "Convert_BcLrsHschMgrC_8_to_ChcHschMgrC_1",
    "EcConvert_EcNprSectorData_1_to_EcNprSectorData_2",
    "EcConvert_EqcNprBatteryData_1_to_EcNprBatteryData_1",
    "Convert_ChcRrhOmNodeBData_1_to_ChcRrhOmNodeBData_2",
    "Convert_LrsTsTimingManagerC_2_to_EcTsTimingManagerC_1",
    "EcConvert_EqcNprExternalTmaData_2_to_EcNprExternalTmaData_1",
    "Convert_ChcHschMgrC_1_to_ChcHschMgrC_2",
    "Convert_ChcRrhOmNodeBData_2_to_ChcRrhOmNodeBData_3",
    "Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2",
    "Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1",
    "EcConvert_EcXpuFeatureStateData_1_to_EcXpuFeatureStateData_2",
    "EcConvert_EcNprExternalTmaData_1_to_EcNprExternalTmaData_2",
    "Convert_ChcHschZbtMgrC_3_to_ChcHschZbtMgrC_4",
    "Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2",
    "Convert_LrsPcBatteryResourceMgrC_5_to_EcPcBatteryResourceMgrC_1",
    "Convert_SccRcCarrier_1_to_SccRcCarrier_2",
    "Convert_ChcHschZbtMgrC_4_to_ChcHschZbtMgrC_5",
    "EcConvert_EqcNprOilCableData_2_to_EcNprOilCableData_1",
    "EcConvert_EcNprSectorData_3_to_EcNprSectorData_4",
    "Convert_ChcHschMgrC_2_to_ChcHschMgrC_3",
    "Convert_ChcRrhHsCellParamData_2_to_ChcRrhHsCellParamData_3",
    "Convert_ChcHschMgrC_3_to_ChcHschMgrC_4",
    "Convert_ChcHschMgrC_4_to_ChcHschMgrC_5",
    "Convert_SccRcResMgrC_1_to_SccRcResMgrC_2",
    "EcConvert_EcXpuFeatureStateData_2_to_EcXpuFeatureStateData_3",
    "EcConvert_EcXpuAuxPiuData_1_to_EcXpuAuxPiuData_2",
    "EcConvert_EcXpuAuxPiuData_2_to_EcXpuAuxPiuData_3",
    "EcConvert_EcNprSectorData_4_to_EcNprSectorData_5",
    "Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3",
    "Convert_ChcHschZbtMgrC_5_to_ChcHschZbtMgrC_6",
    "Convert_ChcHschMgrC_5_to_ChcHschMgrC_6",
    "EcConvert_EcXpuFeatureStateData_3_to_EcXpuFeatureStateData_4",
    "Convert_ChcHschZbtMgrC_6_to_ChcHschZbtMgrC_7",
    "Convert_ChcHschMgrC_6_to_ChcHschMgrC_7",
    "Convert_ChcRrhOmNodeBData_3_to_ChcRrhOmNodeBData_4",
    "EcConvert_EcNehPiuMgtData_3_to_EcXpuPiuMgtData_1",
    "EcConvert_EcXpuAuxPiuData_3_to_EcXpuAuxPiuData_4",
    "EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1",
    "EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2",
    "EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1",
    "EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1",
    "EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3",
    "EcConvert_EcNprBatteryData_1_to_EcNprBatteryData_2",
    "Convert_EcPcPossResourceMgrC_1_to_EcPcPossResourceMgrC_2",
    "Convert_EcPcBatteryResourceMgrC_1_to_EcPcBatteryResourceMgrC_2",
    "EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1",
    "EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1",
    "EcConvert_EcNehSupportSysData_1_Create",
    "EcConvert_EcNprAntennaBranchData_3_to_EcNprAntennaBranchData_4",
    "ecRepairDevice",
    "Convert_ChcRrhOmNodeBData_4_to_ChcRrhOmNodeBData_5",
    "Convert_SccCemDbId_1_to_SccCemDbId_2",
    "EcConvert_EqcNehRefModelData_4_to_EcNehRefModelData_1",
    "Convert_ChcHschZbtMgrC_7_to_ChcHschZbtMgrC_8",
    "Convert_ChcRrhHsCellParamData_3_to_ChcRrhHsCellParamData_4",
    "Convert_ChcHschMgrC_7_to_ChcHschMgrC_8",
    "EcConvert_EcNprSectorData_6_to_EcNprSectorData_7",
    "EcConvert_EcNprAntennaBranchData_4_to_EcNprAntennaBranchData_5",
    "Convert_ChcRrhHsdpaIubData_1_to_ChcHschIubMgrC_1",
    "Convert_ChcRrhHsCellParamData_4_to_ChcRrhHsCellParamData_5",
    "Convert_ChcRrhHsCellParamData_5_to_ChcRrhHsCellParamData_6",
    "Convert_ChcHschMgrC_8_to_ChcHschMgrC_9",
    "Convert_SccRcResMgrC_2_to_SccRcResMgrC_3",
    "Convert_ChcRrhOmNodeBData_5_to_ChcRrhOmNodeBData_6",
    "Convert_ChcHschIubMgrC_1_to_ChcHschIubMgrC_2",
    "Convert_ChcRrhOmNodeBData_6_to_ChcRrhOmNodeBData_7",
    "Convert_ChcRrhHsCellParamData_6_to_ChcRrhHsCellParamData_7",
    "Convert_ChcHschMgrC_9_to_ChcHschMgrC_10",
    "Convert_ChcRrhHsCellParamData_7_to_ChcRrhHsCellParamData_8",
    "Convert_ChcHschMgrC_10_to_ChcHschMgrC_11",
    "Convert_ChcRrhOmNodeBData_7_to_ChcRrhOmNodeBData_8",
    "Convert_SccRcCarrier_2_to_SccRcCarrier_3",
    "Convert_ChcHschMgrC_11_to_ChcHschMgrC_12",
    "Convert_ChcHschZbtMgrC_8_to_ChcHschZbtMgrC_9",
    "Convert_ChcRrhHsCellParamData_8_to_ChcRrhHsCellParamData_9",
    "Convert_SccRcAntennaBranch_1_to_SccRcAntennaBranch_2",
    "Convert_SccRcCarrier_3_to_SccRcCarrier_4",
    "EcConvert_EcNprExternalTmaData_2_to_EcNprExternalTmaData_3",
    "EcConvert_EcXpuAuxPiuData_4_to_EcXpuAuxPiuData_5",
    "EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6",
    "Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2",
    "Convert_ChcRrhBbpData_2_to_ChcRrhBbpData_3",
    "EcConvert_EcNehRefModelData_1_to_EcNehRefModelData_2",
    "EcConvert_EcNprSectorData_7_to_EcNprSectorData_8",
    "EcConvert_EcSetDevSetMgtData_2_to_EcSetDevSetMgtData_3",
    "Convert_ChcRrhOmNodeBData_8_to_ChcRrhOmNodeBData_9",
    "EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4",
    "Convert_ChcHschIubMgrC_2_to_ChcHschIubMgrC_3",
    "Convert_ChcHschZbtMgrC_9_to_ChcHschZbtMgrC_10",
    "Convert_ChcHschMgrC_12_to_ChcHschMgrC_13",
    "ecNprModifyAntFeedCable_5",
    "Convert_ChcRrhOmNodeBData_9_to_ChcRrhOmNodeBData_10",
    "Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11",
    "Convert_ChcHschZbtMgrC_10_to_ChcHschZbtMgrC_11",
    "EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3",
    "Convert_ChcRrhOmNodeBData_11_to_ChcRrhOmNodeBData_12",
    "Convert_ChcHschMgrC_13_to_ChcHschMgrC_14",
    "Convert_ChcRrhOmNodeBData_12_to_ChcRrhOmNodeBData_13",
    "Convert_ChcRrhOmNodeBData_13_to_ChcRrhOmNodeBData_14",
    "Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12",
    "Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15",
    "EcConvert_EcNprExternalTmaData_4_to_EcNprExternalTmaData_5",
    "EcConvert_EcXpuAuxPiuData_6_to_EcXpuAuxPiuData_7",
    "EcConvert_EcGrpResMgrData_1_to_EcGrpResMgrData_2",
    "EcConvert_EcSetDevSetData_1_to_EcSetDevSetData_2",
    "EcConvert_EcXpuAuxPiuData_7_to_EcXpuAuxPiuData_8",
    "EcConvert_EcNprSectorData_8_to_EcNprSectorData_9",
    "Convert_SccRcCarrier_4_to_SccRcCarrier_5",
    "Convert_ChcRrhOmNodeBData_15_to_ChcRrhOmNodeBData_16",
    "Convert_SccRcCarrier_5_to_SccRcCarrier_6",
    "Convert_SccCemDbId_2_to_SccCemDbId_3",
    "Convert_ChcRrhHsCellParamData_9_to_ChcRrhHsCellParamData_10",
    "Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1",
    "Convert_ChcRrhOmNodeBData_16_to_ChcRrhOmNodeBData_17",
    "Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2",
    "EcConvert_EcNehSupportSysData_1_to_EcNehSupportSysData_2",
    "Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11",
    "Convert_ChcHschZbtMgrC_12_to_ChcHschZbtMgrC_13",
    "Convert_SccRcCarrier_6_to_SccRcCarrier_7",
    "Convert_ChcRrhHsCellParamData_11_to_ChcRrhHsCellParamData_12",
    "Convert_ChcHschZbtMgrC_13_to_ChcHschZbtMgrC_14",
    "Convert_ChcRrhOmNodeBData_17_to_ChcRrhOmNodeBData_18",
    "Convert_ChcRrhOmNodeBData_18_to_ChcRrhOmNodeBData_19",
    "Convert_ChcRrhOmNodeBData_19_to_ChcRrhOmNodeBData_20",
    "Convert_ChcHschCellMgrC_2_to_ChcHschCellMgrC_3",
    "Convert_ChcRrhHsCellParamData_12_to_ChcRrhHsCellParamData_13",
    "Convert_ChcRrhHsCellParamData_13_to_ChcRrhHsCellParamData_14",
    "Convert_SccRcCarrier_7_to_SccRcCarrier_8",
    "Convert_SccRcCarrier_8_to_SccRcCarrier_9",
    "Convert_ChcHschCellMgrC_3_to_ChcHschCellMgrC_4",
    "EcConvert_EcNprSectorData_9_to_EcNprSectorData_10",
    "Create_SccCemZbtDbId_2",
    "Convert_ChcRrhBbpData_3_to_ChcRrhBbpData_4",
    "Convert_SccRcCarrier_9_to_SccRcCarrier_10",
    "EcConvert_EcGrpResMgrData_2_to_EcGrpResMgrData_3",
    "Convert_ChcRrhHsCellParamData_14_to_ChcRrhHsCellParamData_16",
    "Convert_ChcRrhHsCellParamData_15_to_ChcRrhHsCellParamData_16",
    "EcConvert_EcGrpResMgrData_3_to_EcGrpResMgrData_4",
    "EcConvert_EcGrpResMgrData_4_to_EcGrpResMgrData_5",
    "Convert_SccCemZbtDbId_2_to_SccCemZbtDbId_3",
    "Convert_SccRcCarrier_10_to_SccRcCarrier_11",
    "Convert_ChcHschZbtMgrC_14_to_ChcHschZbtMgrC_15",
    "Convert_ChcHschZbtMgrC_15_to_ChcHschZbtMgrC_16",
    "Convert_SccCemDbId_3_to_SccCemDbId_4",
    "EcConvert_EcGrpResMgrData_5_to_EcGrpResMgrData_6",
    "EcConvert_EqcNprAntFeedCableData_5_to_EcNprAntFeedCableData_1",
    "Convert_SccCemZbtDbId_3_to_SccCemZbtDbId_4",
    "Convert_ChcHschZbtMgrC_16_to_ChcHschZbtMgrC_17",
    "EcConvert_EcSetDevSetMgtData_3_to_EcSetDevSetMgtData_4",
    "EcConvert_EcDevDeviceData_6_to_EcDevDeviceData_7",
    "Convert_SccRcCarrier_11_to_SccRcCarrier_12",
};

const char *const kFinishNames[] = {
    "Finish_LrsRcRfAccessResMgrC_9",
    "Finish_LrsRcRfapAntennaBranch_3",
    "ecFinish_EqcClimCabinetParams_3",
    "Finish_ChcTrhResourceHandlerC_1",
    "Finish_EqcRrhOmNodeBData_1",
    "Finish_BcLrsHschMgrC_7",
    "Finish_EqcRrhHsdpaCellParamData_1",
    "Finish_LrsRcRfapRetHandlerC_3_1",
    "Finish_LrsPcPossResourceMgrC_6",
    "Finish_BcCemDbId_5",
    "Finish_LrsRcCellCarrierMgrC_4",
    "Finish_BcLrsHschMgrC_8",
    "Finish_EcNprSectorData_1",
    "Finish_EqcNprBatteryData_1",
    "Finish_ChcRrhOmNodeBData_1",
    "Finish_LrsTsTimingManagerC_2",
    "Finish_EqcNprExternalTmaData_2",
    "Finish_ChcHschMgrC_1",
    "Finish_BcLrsHschZbtMgrC_3",
    "Finish_ChcRrhOmNodeBData_2",
    "Finish_ChcRrhHsCellParamData_1",
    "Finish_EqcRrhBbpData_3",
    "Finish_ChcHschZbtMgrC_1",
    "Finish_EqcNprAntennaBranchData_2",
    "Finish_EcXpuFeatureStateData_1",
    "Finish_EcNprExternalTmaData_1",
    "Finish_ChcHschZbtMgrC_2",
    "Finish_EqcNehDeviceData_2",
    "Finish_EcNehAuxPiuData_8",
    "Finish_ChcHschZbtMgrC_3",
    "Finish_SccRcRetProfileHandlerC_1",
    "Finish_LrsPcBatteryResourceMgrC_5",
    "Finish_SccRcCarrier_1",
    "Finish_ChcHschZbtMgrC_4",
    "Finish_EcNprSectorData_2",
    "Finish_EqcNprOilCableData_2",
    "Finish_EcNprSectorData_3",
    "Finish_EqcNprRfCableData_2",
    "Finish_ChcHschMgrC_2",
    "Finish_ChcRrhHsCellParamData_2",
    "Finish_ChcHschMgrC_3",
    "Finish_ChcHschMgrC_4",
    "Finish_EcNprSectorAntennaData_1",
    "Finish_EcDevDeviceData_1",
    "Finish_SccRcResMgrC_1",
    "Finish_EcXpuFeatureStateData_2",
    "Finish_EcXpuAuxPiuData_1",
    "Finish_EcXpuAuxPiuData_2",
    "Finish_EcNprSectorData_4",
    "Finish_SccRcRetProfileHandlerC_2",
    "Finish_ChcHschZbtMgrC_5",
    "Finish_ChcHschMgrC_5",
    "Finish_EcXpuFeatureStateData_3",
    "Finish_ChcHschZbtMgrC_6",
    "Finish_ChcHschMgrC_6",
    "Finish_EcNprSectorData_5",
    "Finish_ChcRrhOmNodeBData_3",
    "Finish_EcNehPiuMgtData_3",
    "Finish_EcXpuAuxPiuData_3",
    "Finish_EqcGrpResMgrData_5",
    "Finish_EcSetDevSetMgtData_1",
    "Finish_EqcNehDevSetData_2",
    "Finish_EqcNehDevMgtData_1",
    "Finish_EcDevDeviceData_2",
    "Finish_EcNprBatteryData_1",
    "Finish_EcPcPossResourceMgrC_1",
    "Finish_EcPcBatteryResourceMgrC_1",
    "Finish_EqcRrhAllocationTable_2",
    "Finish_EqcClimCabinetParams_4",
    "Finish_EcNehCabinetPidParams_1",
    "Finish_EcNprAntennaBranchData_3",
    "Finish_EcGrpResMgrQnivData_1",
    "Finish_ChcRrhOmNodeBData_4",
    "Finish_EcNprSectorAntennaData_2",
    "Finish_SccCemDbId_1",
    "Finish_EcDevDeviceData_3",
    "Finish_EcDevMgtData_1",
    "Finish_EqcNehRefModelData_4",
    "Finish_ChcHschZbtMgrC_7",
    "Finish_ChcRrhHsCellParamData_3",
    "Finish_ChcHschMgrC_7",
    "Finish_EcNprSectorData_6",
    "Finish_EcNprAntennaBranchData_4",
    "Finish_ChcRrhHsdpaIubData_1",
    "Finish_ChcRrhHsCellParamData_4",
    "Finish_ChcRrhHsCellParamData_5",
    "Finish_ChcHschMgrC_8",
    "Finish_SccRcResMgrC_2",
    "Finish_ChcRrhOmNodeBData_5",
    "Finish_ChcHschIubMgrC_1",
    "Finish_ChcRrhOmNodeBData_6",
    "Finish_ChcRrhHsCellParamData_6",
    "Finish_ChcHschMgrC_9",
    "Finish_ChcRrhHsCellParamData_7",
    "Finish_ChcHschMgrC_10",
    "Finish_ChcRrhOmNodeBData_7",
    "Finish_SccRcCarrier_2",
    "Finish_ChcHschMgrC_11",
    "Finish_ChcHschZbtMgrC_8",
    "Finish_ChcRrhHsCellParamData_8",
    "Finish_SccRcAntennaBranch_1",
    "Finish_SccRcCarrier_3",
    "Finish_EcNprExternalTmaData_2",
    "Finish_EcXpuAuxPiuData_4",
    "Finish_EcXpuAuxPiuData_5",
    "Finish_ChcRrhBbpData_1",
    "Finish_ChcRrhBbpData_2",
    "Finish_EcNehRefModelData_1",
    "Finish_EcNprSectorData_7",
    "Finish_EcSetDevSetMgtData_2",
    "Finish_ChcRrhOmNodeBData_8",
    "Finish_EcNprExternalTmaData_3",
    "Finish_ChcHschIubMgrC_2",
    "Finish_ChcHschMgrC_12",
    "Finish_ChcHschZbtMgrC_9",
    "Finish_ChcRrhOmNodeBData_9",
    "Finish_ChcRrhOmNodeBData_10",
    "Finish_ChcHschZbtMgrC_10",
    "Finish_EcNehRefModelData_2",
    "Finish_ChcRrhOmNodeBData_11",
    "Finish_ChcHschMgrC_13",
    "Finish_EcNprExternalTmaData_4",
    "Finish_ChcRrhOmNodeBData_12",
    "Finish_EcXpuAuxPiuData_6",
    "Finish_EcGrpResMgrData_1",
    "Finish_EcSetDevSetData_1",
    "Finish_EcXpuAuxPiuData_7",
    "Finish_EcNprSectorData_8",
    "Finish_ChcRrhOmNodeBData_13",
    "Finish_ChcHschZbtMgrC_11",
    "Finish_ChcRrhOmNodeBData_14",
    "Finish_SccRcCarrier_4",
    "Finish_ChcRrhOmNodeBData_15",
    "Finish_SccRcCarrier_5",
    "Finish_SccCemDbId_2",
    "Finish_ChcRrhHsCellParamData_9",
    "Finish_ChcHschMgrC_14",
    "Finish_ChcRrhOmNodeBData_16",
    "Finish_EcNehSupportSysData_1",
    "Finish_ChcHschCellMgrC_1",
    "Finish_ChcRrhHsCellParamData_10",
    "Finish_EcDevDeviceData_4",
    "Finish_ChcHschZbtMgrC_12",
    "Finish_SccRcCarrier_6",
    "Finish_ChcRrhHsCellParamData_11",
    "Finish_ChcHschZbtMgrC_13",
    "Finish_ChcRrhOmNodeBData_17",
    "Finish_ChcRrhOmNodeBData_18",
    "Finish_ChcRrhOmNodeBData_19",
    "Finish_ChcHschCellMgrC_2",
    "Finish_ChcRrhHsCellParamData_12",
    "Finish_ChcRrhHsCellParamData_13",
    "Finish_SccRcCarrier_7",
    "Finish_SccRcCarrier_8",
    "Finish_ChcHschCellMgrC_3",
    "Finish_EcNprSectorData_9",
    "Finish_SccCemZbtDbId_1",
    "Finish_ChcRrhBbpData_3",
    "Finish_SccRcCarrier_9",
    "Finish_EcGrpResMgrData_2",
    "Finish_ChcRrhHsCellParamData_14",
    "Finish_ChcRrhHsCellParamData_15",
    "Finish_EcGrpResMgrData_3",
    "Finish_EcGrpResMgrData_4",
    "Finish_SccCemZbtDbId_2",
    "Finish_SccRcCarrier_10",
    "Finish_EcDevDeviceData_5",
    "Finish_ChcHschZbtMgrC_14",
    "Finish_ChcHschZbtMgrC_15",
    "Finish_SccCemDbId_3",
    "Finish_EcGrpResMgrData_5",
    "Finish_EqcNprAntFeedCableData_5",
    "Finish_SccCemZbtDbId_3",
    "Finish_ChcHschZbtMgrC_16",
    "Finish_EcSetDevSetMgtData_3",
    "Finish_EcDevDeviceData_6",
    "Finish_SccRcCarrier_11",
};

const char *const kZbtNames[] = {
    "Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1",
    "Convert_ChcHschZbtMgrC_1_to_ChcHschZbtMgrC_2",
    "Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3",
};

/* Where the list first parts from the names, said with the list's name
** and the step: an entry the names lack, a name the list lacks, or one in
** the other's place; empty when they agree. */
std::string firstDifference(const char *list, std::span<const SueListEntry> entries,
                            std::span<const char *const> names) {
  size_t i = 0;
  while (i < entries.size() && i < names.size() && strcmp(entries[i].name, names[i]) == 0) i++;
  const std::string at = " at position " + std::to_string(i + 1);
  const std::string theList = std::string("the ") + list + " list";
  const bool extra = i < entries.size() && (i == names.size() ||
                                            (i + 1 < entries.size() && strcmp(entries[i + 1].name, names[i]) == 0));
  const bool missing = i < names.size() && (i == entries.size() ||
                                            (i + 1 < names.size() && strcmp(entries[i].name, names[i + 1]) == 0));
  if (extra) return theList + " has " + entries[i].name + at + ", which the test's names lack";
  if (missing) return theList + " lacks " + names[i] + ", which the test's names have" + at;
  if (i < entries.size()) return theList + " has " + entries[i].name + at + " where the test's names have " + names[i];
  return "";
}

/* Entry i of the list is the step named names[i], numbered i + 1, and the
** list has as many entries as there are names. */
void expectInPlace(const char *list, std::span<const SueListEntry> entries, std::span<const char *const> names) {
  ASSERT_EQ(firstDifference(list, entries, names), "");
  for (size_t i = 0; i < entries.size(); i++) {
    EXPECT_EQ(entries[i].position, i + 1) << list << " " << names[i];
    EXPECT_NE(entries[i].step, nullptr) << list << " " << names[i];
  }
}

/* ---- the links of the table chains ---- */

/* Every family of steps: those where the service looks for a chain's
** versions, so that the walk below holds the service's list to every
** step the lists run. */
const auto &kFamilies = MPSWAUE_families;

/* List entries under a name that no row has: routines of a family without
** a row of their own, and a Finish step that its list names otherwise
** (eqcFinish_EqcClimCabinetParams_3); none of them converts a table. */
const char *const kEntriesWithoutARow[] = {"ecRepairDevice", "ecNprModifyAntFeedCable_5",
                                           "ecFinish_EqcClimCabinetParams_3"};

/* Links that a listed step runs within its own work, and that step. */
struct InnerStep {
  const char *step;
  const char *runBy;
};
const InnerStep kInnerSteps[] = {
    {"Convert_ChcHschMgrC_14_to_ChcHschCarrierMgrC_1",
     "Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1"},
    {"Convert_ChcRrhHsCellParamData_2_tmp_to_ChcRrhHsCellParamData_2",
     "Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2"},
};

/* The step that a request's table service runs, where it runs one; the
** follow-up steps are named in the request table itself. A service given
** here is the one the request's row holds. */
struct ServiceStep {
  const MpSwAueRequestKind *kind;
  MpSwAueTableService service; /* null: the row's own routine runs the step within its work */
  const char *step;
};
#define LIST_SERVICE(kind, step) {&kind, MPSWAUE_listService<step>, #step}
const ServiceStep kServiceSteps[] = {
    LIST_SERVICE(MPSWAUE_SET_OUTPUTPOWER, EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1),
    {&MPSWAUE_SET_AUTYPE_KWTR, nullptr, "EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1"},
    LIST_SERVICE(MPSWAUE_SET_PARENTID_AB, EcConvert_EqcNprAntennaBranchData_2_to_EcNprAntennaBranchData_3),
    LIST_SERVICE(MPSWAUE_SET_SECTOR_ID, EcConvert_EcNprSectorData_2_to_EcNprSectorData_3),
    LIST_SERVICE(MPSWAUE_SET_CABLE_DATA, EcConvert_EqcNprRfCableData_2_to_EcNprRfCableData_1),
    LIST_SERVICE(MPSWAUE_SET_ANTENNA_DATA, EcConvert_EcNprSectorAntennaData_1_to_EcNprSectorAntennaData_2),
    LIST_SERVICE(MPSWAUE_SET_DEVICE_DATA, EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2),
    LIST_SERVICE(MPSWAUE_SET_SECTOR_ID_2, EcConvert_EcNprSectorData_5_to_EcNprSectorData_6),
    LIST_SERVICE(MPSWAUE_SET_QEB, EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3),
    LIST_SERVICE(MPSWAUE_SET_QNIV_CONF_GROUP, EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2),
    LIST_SERVICE(MPSWAUE_ADD_WUSK_TPA_DEV, EcConvert_EcDevDeviceData_3_to_EcDevDeviceData_4),
};
#undef LIST_SERVICE

/* The links that no list runs, and why. Those that only requests run are
** stated too, rather than taken from the request table, so that an entry
** removed from a list is named even where a request runs its link as well.
** The other steps that nothing calls (the battery FRO id repair, the group
** family's backplane-PID and observability-mode tables and its update of
** the QNIV table in place) convert no table into a next version, and the
** climate cabinet parameters' link from version 2 to 3 is not built. */
enum class Unlisted {
  OnlyRequests,  /* a request runs it after CONVERT */
  BeforeTheRuns, /* older than the version the lists and requests start from */
  NotCalled,     /* nothing calls it */
};
struct UnlistedLink {
  const char *step;
  Unlisted why;
};
const UnlistedLink kUnlistedLinks[] = {
    {"EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1", Unlisted::OnlyRequests},
    {"EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1", Unlisted::OnlyRequests},
    {"EcConvert_EqcNprAntennaBranchData_2_to_EcNprAntennaBranchData_3", Unlisted::OnlyRequests},
    {"EcConvert_EcNprSectorData_2_to_EcNprSectorData_3", Unlisted::OnlyRequests},
    {"EcConvert_EcNprSectorData_5_to_EcNprSectorData_6", Unlisted::OnlyRequests},
    {"EcConvert_EqcNprRfCableData_2_to_EcNprRfCableData_1", Unlisted::OnlyRequests},
    {"EcConvert_EcNprSectorAntennaData_1_to_EcNprSectorAntennaData_2", Unlisted::OnlyRequests},
    {"EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3", Unlisted::OnlyRequests},
    {"EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2", Unlisted::OnlyRequests},
    {"EcConvert_EcDevDeviceData_3_to_EcDevDeviceData_4", Unlisted::OnlyRequests},
    {"EcConvert_EcDevDeviceData_4_to_EcDevDeviceData_5", Unlisted::OnlyRequests},
    {"EcConvert_EcDevDeviceData_5_to_EcDevDeviceData_6", Unlisted::OnlyRequests},
    {"EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2", Unlisted::OnlyRequests},
    {"EcConvert_EcDevMgtData_1_to_EcDevMgtData_2", Unlisted::OnlyRequests},
    {"Convert_EqcRrhHsdpaIubData_1_to_EqcRrhHsdpaIubData_2", Unlisted::BeforeTheRuns},
    {"Convert_EqcRrhHsdpaIubData_2_to_ChcRrhHsdpaIubData_1", Unlisted::BeforeTheRuns},
    {"Convert_BcCemDbId_4_to_BcCemDbId_5", Unlisted::BeforeTheRuns},
    {"Convert_BcLrsHschMgrC_4_to_BcLrsHschMgrC_5", Unlisted::BeforeTheRuns},
    {"Convert_BcLrsHschMgrC_5_to_BcLrsHschMgrC_6", Unlisted::BeforeTheRuns},
    {"Convert_BcLrsHschMgrC_6_to_BcLrsHschMgrC_7", Unlisted::BeforeTheRuns},
    {"Convert_LrsRcRfAccessResMgrC_8_to_LrsRcRfAccessResMgrC_9", Unlisted::BeforeTheRuns},
    {"Convert_BcLrsHschZbtMgrC_2_to_BcLrsHschZbtMgrC_3", Unlisted::BeforeTheRuns},
    {"EqcConvert_EqcRrhBbpData_2_to_EqcRrhBbpData_3", Unlisted::BeforeTheRuns},
    {"ecConvert_EqcNehAuxPiuData_7_to_EcNehAuxPiuData_8", Unlisted::BeforeTheRuns},
    {"ecConvert_EqcNehPiuMgtData_1_to_EcNehPiuMgtData_2", Unlisted::BeforeTheRuns},
    {"ecConvert_EcNehPiuMgtData_2_to_EcNehPiuMgtData_3", Unlisted::BeforeTheRuns},
    {"ecConvert_EqcNehDevSetMgtData_2_to_EcSetDevSetMgtData_1", Unlisted::BeforeTheRuns},
    {"EcConvert_EqcNprSectorData_2_to_EcNprSectorData_1", Unlisted::BeforeTheRuns},
    {"EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1", Unlisted::NotCalled}, /* the slot data conversion */
    {"Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC", Unlisted::NotCalled},
};

std::span<const SueStepRow> rowsOf(const SueFamily &family) { return {family.rows, family.rowCount}; }

bool isLink(const SueStepRow &row) { return row.oldTable != nullptr && row.newTable != nullptr; }

/* A list entry names its step, or the step without the "Ec" its function carries. */
bool entryNames(const SueListEntry &entry, const std::string &step) {
  return step == entry.name || step == std::string("Ec") + entry.name;
}

struct TriggerList {
  const char *trigger;
  std::span<const SueListEntry> entries;
};
const TriggerList kLists[] = {
    {"CONVERT", MPSWAUE_convertList}, {"FINISH", MPSWAUE_finishList}, {"ZBTINITIATE", MPSWAUE_zbtInitiateList}};

/* The list entry that runs the step, directly or within its own work; "" for none. */
std::string listRunnerOf(const std::string &step) {
  for (const auto &[trigger, list] : kLists)
    for (const SueListEntry &entry : list)
      if (entryNames(entry, step)) return std::string(trigger) + " entry " + std::to_string(entry.position);
  for (const InnerStep &inner : kInnerSteps)
    if (step == inner.step)
      if (std::string outer = listRunnerOf(inner.runBy); !outer.empty()) return outer + " within " + inner.runBy;
  return "";
}

/* The request that runs the step, as its table service or a follow-up; "" for none. */
std::string requestRunnerOf(const std::string &step) {
  for (const MpSwAueRequestDescriptor *row = mpswAueRequestTable; row->kind != nullptr; row++)
    for (const MpSwAueFollowUp &followUp : row->followUps)
      if (followUp.name != nullptr && step == followUp.name) return row->kind->name;
  for (const ServiceStep &s : kServiceSteps)
    if (step == s.step) return s.kind->name;
  return "";
}

const UnlistedLink *statedUnlisted(const std::string &step) {
  for (const UnlistedLink &link : kUnlistedLinks)
    if (step == link.step) return &link;
  return nullptr;
}

/* Each link that no list entry runs and that is no stated exception,
** named: a list entry removed leaves its link to nothing, or to requests
** that a node may never get. */
TEST(StepLists, EveryLinkOfEveryChainIsRun) {
  for (const SueFamily *family : kFamilies)
    for (const SueStepRow &row : rowsOf(*family)) {
      if (!isLink(row) || !listRunnerOf(row.name).empty() || statedUnlisted(row.name) != nullptr) continue;
      std::string request = requestRunnerOf(row.name);
      ADD_FAILURE() << "no CONVERT, ZBTINITIATE or FINISH entry runs " << row.name << " (" << row.oldTable
                    << " -> " << row.newTable << ", " << family->name << " family)"
                    << (request.empty() ? ", nor any request" : ", only " + request)
                    << ", and it is no stated exception: its chain ends at " << row.oldTable;
    }
}

/* A link stated as unlisted is a link of a family that no list runs; one
** that only requests run has a request that runs it; any other is run by
** nothing, and no step that runs writes its old table: rows that reached
** it would go no further. */
TEST(StepLists, EveryUnlistedLinkIsAsStated) {
  for (const UnlistedLink &stated : kUnlistedLinks) {
    SCOPED_TRACE(stated.step);
    const SueStepRow *link = nullptr;
    for (const SueFamily *family : kFamilies)
      for (const SueStepRow &row : rowsOf(*family))
        if (isLink(row) && stated.step == std::string(row.name)) link = &row;
    ASSERT_NE(link, nullptr) << "no family has this link";
    EXPECT_EQ(listRunnerOf(stated.step), "") << "a list runs it: no longer to be stated";
    if (stated.why == Unlisted::OnlyRequests) {
      EXPECT_NE(requestRunnerOf(stated.step), "") << "stated as run by a request, but none runs it";
      continue;
    }
    EXPECT_EQ(requestRunnerOf(stated.step), "") << "a request runs it";
    for (const SueFamily *family : kFamilies)
      for (const SueStepRow &row : rowsOf(*family)) {
        bool runs = !listRunnerOf(row.name).empty() || !requestRunnerOf(row.name).empty();
        if (runs && row.newTable != nullptr && strcasecmp(row.newTable, link->oldTable) == 0)
          ADD_FAILURE() << row.name << " writes " << link->oldTable << ", whose rows go no further";
      }
  }
}

/* ---- what FINISH drops by design ---- */

const MpSwAueDroppedByDesign *byDesign(const char *table) {
  for (const MpSwAueDroppedByDesign &d : MPSWAUE_droppedByDesign)
    if (strcasecmp(d.table, table) == 0) return &d;
  return nullptr;
}

/* The links that carry the table's rows on. */
std::vector<const SueStepRow *> linksFrom(const char *table) {
  std::vector<const SueStepRow *> links;
  for (const SueFamily *family : kFamilies)
    for (const SueStepRow &row : rowsOf(*family))
      if (isLink(row) && strcasecmp(row.oldTable, table) == 0 && strcasecmp(row.newTable, table) != 0)
        links.push_back(&row);
  return links;
}

/* A table of the FINISH list that no list entry carries on loses its rows
** at FINISH whatever was converted: FINISH drops it by design, and a
** table that only a request carries on names that request. A table that
** a list carries on is not dropped by design, but for the support
** system's, whose row a request makes after CONVERT (the README says so),
** and those that a listed step may leave as they were (it names the step;
** FinishStepTest finds every such step by running it). */
TEST(StepLists, FinishDropsByDesignTheTablesNoListCarriesOn) {
  std::vector<std::string> finishTables;
  for (const SueListEntry &entry : MPSWAUE_finishList)
    for (const char *table : MPSWAUE_tablesDroppedBy(entry)) {
      finishTables.emplace_back(table);
      std::vector<const SueStepRow *> links = linksFrom(table);
      const bool carried = std::any_of(links.begin(), links.end(),
                                       [](const SueStepRow *link) { return !listRunnerOf(link->name).empty(); });
      const MpSwAueDroppedByDesign *design = byDesign(table);
      if (carried && (design == nullptr || strcasecmp(table, "EcNehSupportSysData_1") == 0)) continue;
      if (carried && design->leftBy == nullptr) {
        ADD_FAILURE() << table << " is carried on by a list entry, yet dropped by design, and no step is named "
                      << "that may leave it unconverted";
        continue;
      }
      if (carried) {
        EXPECT_TRUE(std::any_of(links.begin(), links.end(),
                                [design](const SueStepRow *link) {
                                  return strcmp(link->name, design->leftBy) == 0 && !listRunnerOf(link->name).empty();
                                }))
            << table << ": " << design->leftBy << " is no listed step that carries it on";
      }
      if (design == nullptr) {
        ADD_FAILURE() << table << ": no list entry carries its rows on, and it is not dropped by design";
        continue;
      }
      std::string requests;
      for (const SueStepRow *link : links) requests += requestRunnerOf(link->name);
      if (design->request == nullptr) {
        EXPECT_EQ(requests, "") << table << ": a request carries it on; name it";
      } else {
        EXPECT_EQ(requests, design->request->name) << table;
      }
    }
  for (const MpSwAueDroppedByDesign &d : MPSWAUE_droppedByDesign) {
    EXPECT_TRUE(std::any_of(finishTables.begin(), finishTables.end(),
                            [&d](const std::string &t) { return strcasecmp(t.c_str(), d.table) == 0; }))
        << d.table << " is no table of the FINISH list";
    EXPECT_NE(std::string(d.why), "") << d.table;
  }
}

/* Every list entry is a step of a family walked above (or one of the
** entries without a row), so that no chain the lists run escapes the walk;
** the steps of the requests' services are those the request table runs. */
TEST(StepLists, TheWalkSeesEveryListedStepAndRequestService) {
  auto isKnown = [](const SueListEntry &entry) {
    for (const char *name : kEntriesWithoutARow)
      if (std::string(entry.name) == name) return true;
    for (const SueFamily *family : kFamilies)
      for (const SueStepRow &row : rowsOf(*family))
        if (entryNames(entry, row.name)) return true;
    return false;
  };
  for (const TriggerList &list : kLists)
    for (const SueListEntry &entry : list.entries) EXPECT_TRUE(isKnown(entry)) << list.trigger << " " << entry.name;
  for (const InnerStep &inner : kInnerSteps) EXPECT_NE(listRunnerOf(inner.runBy), "") << inner.runBy;
  for (const ServiceStep &s : kServiceSteps) {
    const MpSwAueRequestDescriptor *row = mpswAueRequestTable;
    while (row->kind != nullptr && row->kind != s.kind) row++;
    ASSERT_NE(row->kind, nullptr) << s.kind->name << " has no row";
    if (s.service != nullptr) {
      EXPECT_EQ(row->service, s.service) << s.kind->name << " runs another service";
    }
  }
}

TEST(StepLists, EveryStepStandsAtItsPosition) {
  expectInPlace("CONVERT", MPSWAUE_convertList, kConvertNames);
  expectInPlace("FINISH", MPSWAUE_finishList, kFinishNames);
  expectInPlace("ZBTINITIATE", MPSWAUE_zbtInitiateList, kZbtNames);
}

/* The failure names the list and the step where the list first parts from
** the names: a step added to the list only, a step left out of it, a step
** put in another's place. */
TEST(StepLists, AListThatPartsFromItsNamesIsToldByTheStepWhereItDoes) {
  const SueListEntry list[] = {{1, nullptr, "A"}, {2, nullptr, "B"}, {3, nullptr, "C"}};
  struct Case {
    std::vector<const char *> names;
    std::string difference;
  };
  const Case cases[] = {
      {{"A", "B", "C"}, ""},
      {{"A", "C"}, "the CONVERT list has B at position 2, which the test's names lack"},
      {{"A", "B"}, "the CONVERT list has C at position 3, which the test's names lack"},
      {{"A", "X", "B", "C"}, "the CONVERT list lacks X, which the test's names have at position 2"},
      {{"A", "B", "C", "D"}, "the CONVERT list lacks D, which the test's names have at position 4"},
      {{"A", "X", "C"}, "the CONVERT list has B at position 2 where the test's names have X"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(firstDifference("CONVERT", list, c.names), c.difference) << c.names.size() << " names";
}

/* The counts the runs use are the lists' lengths, so no position is empty
** and none lies beyond its list (EveryStepStandsAtItsPosition names the
** step where a list and its names part). */
TEST(StepLists, NoPositionIsEmpty) {
  EXPECT_EQ(MPSWAUE_CONVERT_STEPS, std::size(kConvertNames)) << "the CONVERT list";
  EXPECT_EQ(MPSWAUE_FINISH_STEPS, std::size(kFinishNames)) << "the FINISH list";
  EXPECT_EQ(MPSWAUE_ZBT_STEPS, std::size(kZbtNames)) << "the ZBTINITIATE list";
}

}  // namespace
