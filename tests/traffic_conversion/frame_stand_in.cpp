/*
** The context reset of the service frame, for test programs built while
** the frame's own unit is not part of the tree.
*/
#include "mpswaue_service.h"

void MPSWAUE_resetDbClientEnvironment(MpSwAueSelf *self_p) {
  self_p->dbEnv->activeQueryHandle = 0;
  self_p->dbEnv->error = 0;
  self_p->reason[0] = '\0';
}
