/*
** Small kernel helpers shared by the platform clients.
*/
#include "kernel_calls.h"

PROCESS pcWaitForProcess(const char *name, SIGSELECT hunt_signal) {
  SIGNAL *sig = PC_ALLOC(sizeof(SIGSELECT), hunt_signal);
  hunt(name, 0, nullptr, &sig);
  const SIGSELECT select[] = {1, hunt_signal};
  sig = PC_RECEIVE(select);
  PROCESS pid = PC_SENDER(&sig);
  PC_FREE_BUF(&sig);
  return pid;
}
