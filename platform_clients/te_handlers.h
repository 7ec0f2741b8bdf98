/*
** Trace and error client: the module side of the trace-and-error kernel
** extension "traceAndErrorInit".
**
** Each process reads its own current trace object through the process
** variable teCurrentObject. A caller tests the group's enable bit before it
** builds a text, then hands the text to teTrace; the TE_* macros below do
** both. Groups: 0 error status, 1 error, 2 function entry, 3 function
** return, 4 information, 5-9 detail, 13 request detail, 15/16 raw data,
** 17 received signal, 18 sent signal.
**
** A unit that traces defines its unit name as TE_UNIT before using the
** macros:   namespace { constexpr char TE_UNIT[] = "virta_database"; }
*/
#pragma once

#include <cstdarg>
#include <cstdint>

#include "kernel.h"
#include "trace_types.h"

/* Groups by their use. */
enum TeGroup : uint32_t {
  TE_ERROR_STATUS = 0,
  TE_ERROR = 1,
  TE_ENTRY = 2,
  TE_RETURN = 3,
  TE_INFO = 4,
  TE_DETAIL5 = 5,
  TE_DETAIL6 = 6,
  TE_DETAIL7 = 7,
  TE_DETAIL8 = 8,
  TE_DETAIL9 = 9,
  TE_REQUEST_DETAIL = 13,
  TE_RAW15 = 15,
  TE_RAW16 = 16,
  TE_REC_SIG = 17,
  TE_SEND_SIG = 18,
};

constexpr uint32_t TE_DEFAULT_MASK = 0x00300013;
constexpr SIGSELECT TE_LOG_SIG = 0x303D6C;
constexpr size_t TE_MAX_TEXT = 512; /* a formatted trace text, terminator included */

/* Per-CPU trace entry. */
struct TeCpuEntry {
  TeObject *object;
  uint32_t enableMask;
};

/* Module data of the client. */
extern OSADDRESS teHandle;
extern uint32_t teContext;
extern TeObject teDefaultObject;
extern TeObject *teCurrentObject;
extern TeCpuEntry *teCpuObjects;
extern int (*teEchoHook)(const char *format, ...);
extern PROCESS teGlobalPid;

/* Set-up. */
void teInit();
void teStartHook();
void teInitPerCpu();
void teHuntGlobal();
uint32_t teRegisterProcess();
uint32_t teRegisterProcessPerCpu();
void teDefineObject(const char *name, TeObject **handle);
void teReleaseObject(TeObject **handle);
intptr_t teRunWithObject(intptr_t (*fn)(), TeObject **handle);
intptr_t teRunWithObjectPerCpu(intptr_t (*fn)(), TeObject **handle);

/* Writing. */
void teWrite(uint32_t group, const char *unit, unsigned line, const char *text, const void *data,
             uint16_t dataLength, TeObject *object, TeObject *object2, TeExtra *extra);
int teTrace(uint32_t group, const char *unit, unsigned line, const char *text, TeObject *object);
int teTrace2(uint32_t group, const char *unit, unsigned line, const char *text, TeObject *object,
             TeObject *object2);
int teTraceAlt(uint32_t group, const char *unit, unsigned line, const char *text, TeObject *object);
int teTrace2Alt(uint32_t group, const char *unit, unsigned line, const char *text, TeObject *object,
                TeObject *object2);
void teTraceCurrent(uint32_t group, const char *unit, unsigned line, const char *text);
void teTraceCurrentPerCpu(uint32_t group, const char *unit, unsigned line, const char *text);
int teTraceData(TeObject *object, uint32_t group, const char *unit, unsigned line, const char *text,
                const void *data, uint16_t length);
int teTraceData2(TeObject *object, TeObject *object2, uint32_t group, const char *unit, unsigned line,
                 const char *text, const void *data, uint16_t length);
int teBusData(uint32_t group, uint32_t a, uint32_t b, const char *unit, unsigned line, const char *name,
              const char *text, const void *data, uint16_t length, TeObject *object);
int teBusData2(uint32_t group, uint32_t a, uint32_t b, const char *unit, unsigned line, const char *name,
               const char *text, const void *data, uint16_t length, TeObject *object, TeObject *object2);
int teRecSig(const char *unit, unsigned line, SIGNAL *signal, const char *name, TeObject *object);
int teRecSig2(const char *unit, unsigned line, SIGNAL *signal, const char *name, TeObject *object,
              TeObject *object2);
int teSendSig(const char *unit, unsigned line, SIGSELECT signalNumber, PROCESS receiver, const char *name,
              TeObject *object);
int teSendSig2(const char *unit, unsigned line, SIGSELECT signalNumber, PROCESS receiver, const char *name,
               TeObject *object, TeObject *object2);
void teUnexpectedSignal(uint32_t group, const char *unit, unsigned line, SIGNAL *signal);
void teUnexpectedSignalPerCpu(uint32_t group, const char *unit, unsigned line, SIGNAL *signal);
char *teSprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
SIGNAL *teBuildLogSignal(uint32_t group, const char *text, unsigned line, const char *unit, const void *data,
                         uint16_t dataLength, TeObject *object, TeObject *object2);
int teStubTrue();

inline bool teEnabled(const TeObject *object, uint32_t group) { return (object->enableMask >> group) & 1u; }

/* The caller-side test of the trace convention, then the trace. The
** TE_UNIT_ forms name the unit at run time (a conversion step traces under
** its own name, a shared routine under the unit that uses it); the short
** forms use the unit's TE_UNIT. */
#define TE_ON(group) teEnabled(teCurrentObject, (group))
#define TE_UNIT_TRACE(unit, group, text)                                           \
  do {                                                                             \
    if (TE_ON(group)) teTrace((group), (unit), __LINE__, (text), teCurrentObject); \
  } while (0)
#define TE_UNIT_TRACEF(unit, group, ...)                                                         \
  do {                                                                                           \
    if (TE_ON(group)) teTrace((group), (unit), __LINE__, teSprintf(__VA_ARGS__), teCurrentObject); \
  } while (0)
#define TE_UNIT_RETURN_TRACE(unit) TE_UNIT_TRACE((unit), TE_RETURN, nullptr)
#define TE_TRACE(group, text) TE_UNIT_TRACE(TE_UNIT, (group), (text))
#define TE_TRACEF(group, ...) TE_UNIT_TRACEF(TE_UNIT, (group), __VA_ARGS__)
/* The marking form: sets the used-mask bit even when the group is off. */
#define TE_TRACE_CURRENT(group, text) teTraceCurrent((group), TE_UNIT, __LINE__, (text))
#define TE_TRACE_CURRENTF(group, ...)                                        \
  do {                                                                       \
    teCurrentObject->usedMask |= 1u << (group);                              \
    if (TE_ON(group)) teTraceCurrent((group), TE_UNIT, __LINE__, teSprintf(__VA_ARGS__)); \
  } while (0)
#define TE_ENTRY_TRACE(name) TE_TRACE(TE_ENTRY, (name))
#define TE_RETURN_TRACE() TE_TRACE(TE_RETURN, nullptr)
/* Leaves the routine with the value: the value is worked out first, then
** the return is traced (group 3), then it is returned. */
#define TE_LEAVE(value)                 \
  do {                                  \
    auto teLeaveValue = (value);        \
    TE_RETURN_TRACE();                  \
    return teLeaveValue;                \
  } while (0)
#define TE_UNEXPECTED(group, signal) teUnexpectedSignal((group), TE_UNIT, __LINE__, (signal))
