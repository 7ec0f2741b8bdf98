/*
** The base of Tarnik's processes (see module_process.h).
*/
#include "module_process.h"

#include "process_data.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "module_process";

}  // namespace

void traceSignalError(const tnk::SignalError &error) { TE_TRACE(TE_ERROR, error.what()); }

void ModuleProcess::run() {
  // Declared first so the per-process destructors run when a killed process unwinds.
  ProcessDataScope processData;
  teRegisterProcess();
  guardEntry([this] { started(); });
  for (;;) {
    guardEntry([this] {
      // A SignalError here ends only this signal's turn, and the loop goes on.
      tnk::Signal sig = tnk::await(select(), tnk::kForever);
      handle(sig);
    });
  }
}
