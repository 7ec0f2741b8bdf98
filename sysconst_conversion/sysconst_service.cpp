/*
** Qolden's conversion service (see sysconst_service.h).
**
** The runs trace the entry names the service frame's runs trace in Vesmar,
** so that the two services read alike in a trace log.
*/
#include "sysconst_service.h"

#include <iterator>

#include "te_handlers.h"
#include "update_sysconst_handler.h"

namespace {

constexpr char TE_UNIT[] = "ZbtTASwSysConstAue";

/* The CONVERT list: one step. */
const SueListEntry kConvertList[] = {
    {1, Update_BcNmSysConstHandlerC_1, "Update_BcNmSysConstHandlerC_1"},
};

}  // namespace

const MpSwAueService MPSWSYSCONSTAUE_service = {
    TE_UNIT,
    "MpSwSysConstAue",
    "MpSwSysConstAUE",
    "MpSwSysConstAue done with its task.",
    "MpSwSysConstAue_state=%d, when receiving the FINISH trigger",
    false, /* "ZBTINITIATE" is confirmed with 2 like any unknown name */
    MPSWSYSCONSTAUE_sueConvert,
    MPSWSYSCONSTAUE_sueFinish,
    nullptr,
    nullptr, /* no requests: their numbers are unexpected signals here */
};

/* No service is published and no directory is made: Qolden's CONVERT is
** its one step. A failed step has confirmed with 1 and leaves the state. */
void MPSWSYSCONSTAUE_sueConvert(MpSwAueSelf *self_p, SIGNAL *trigger) {
  TE_ENTRY_TRACE("MPSWAUE_sueConvert");
  if (MPSWAUE_runList(self_p, trigger, kConvertList, std::size(kConvertList))) {
    MPSWAUE_confirm(self_p, trigger, 0, self_p->reason);
    self_p->MPSWAUE_state = MPSWAUE_CONVERTED;
  }
  TE_RETURN_TRACE();
}

/* The table keeps its name and layout, so there is no old table to drop. */
void MPSWSYSCONSTAUE_sueFinish(MpSwAueSelf *self_p, SIGNAL *trigger) {
  TE_ENTRY_TRACE("MPSWAUE_sueFinish");
  MPSWAUE_confirm(self_p, trigger, 0, "");
  self_p->MPSWAUE_state = MPSWAUE_FINISHED;
  TE_RETURN_TRACE();
}

void MPSWSYSCONSTAUE_main() { MPSWAUE_runService(MPSWSYSCONSTAUE_service); }
