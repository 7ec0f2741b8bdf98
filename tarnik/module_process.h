/*
** The base of Tarnik's processes. A process's entry function runs an
** object of its class: run() holds the process's per-process data scope,
** registers the process with trace and error, calls started() once, then
** takes one signal at a time of select() and hands it to handle(). The
** signal is freed after handle() unless handle() passed it on.
**
** No SignalError leaves the module: one that started() or handle() does not
** deal with is traced in group 1 and the process goes on with its next
** signal. The same holds for the module's other entries (its start hook
** and shell commands) through guardEntry(). The kernel's unwinding of a
** killed process is no SignalError and passes untouched.
*/
#pragma once

#include "signal_library.h"

class ModuleProcess {
 public:
  virtual ~ModuleProcess() = default;
  [[noreturn]] void run();

 protected:
  virtual void started() {}
  virtual tnk::SelectList select() const { return tnk::SelectList::any(); }
  virtual void handle(tnk::Signal &sig) = 0;
};

/* Traces an error that reached an entry of the module, in group 1. */
void traceSignalError(const tnk::SignalError &error);

/* Calls the body; a SignalError that leaves it is traced and stays inside
** the module. */
template <class Body>
void guardEntry(Body &&body) {
  try {
    body();
  } catch (const tnk::SignalError &error) {
    traceSignalError(error);
  }
}
