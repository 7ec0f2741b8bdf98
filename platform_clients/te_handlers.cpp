/*
** Trace and error client (see te_handlers.h).
**
** The extension owns the trace objects and stores the records; this side
** keeps the current object of each process, formats texts and hands the
** extension one record per trace line. Nothing is handed over before the
** extension has been opened: a trace written that early is dropped rather
** than sent through a handle that does not exist.
*/
#include "te_handlers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kernel_calls.h"
#include "vs_procvar.h"

namespace {

/* The trace macros' unit name; no trace of this unit uses it yet. */
[[maybe_unused]] constexpr char TE_UNIT[] = "te_handlers";
// teSprintf returns this fixed text when the extension is closed or supplies no buffer, so a
// caller always gets a printable string.
constexpr char kNoFormatting[] = "Can not handle STR format. Wrong version of BASIC";
constexpr char kUnknownProcess[] = "an unknown process";
constexpr int kCpuCount = 32;

// teInitPerCpu fills this table and publishes it through teCpuObjects. Because cpuId returns 0,
// only entry 0 is ever read or switched here.
TeCpuEntry cpuTable[kCpuCount] = {};
// The init call receives this by address, so it needs static storage rather than a temporary.
const uint32_t kInitArgument = 1;

/* Callback words placed before the client's data. */
[[maybe_unused]] int (*const teCallbacks[3])() = {teStubTrue, teStubTrue, teStubTrue};

// The only gate to the extension. While teHandle is 0 it returns -1 and makes no call, which is
// how traces written too early are dropped. Callers that test for a non-zero result, such as
// teTraceData and busData, still go on to teWrite; its own call is dropped again, but the echo
// still runs.
intptr_t call(uint32_t function, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
              intptr_t a5 = 0) {
  if (teHandle == 0) return -1;
  return extension_call(teHandle, function, a1, a2, a3, a4, a5);
}

// Casts a pointer or value to the word type that extension_call takes.
template <class T>
intptr_t word(T value) {
  return reinterpret_cast<intptr_t>(value);
}

/* The host has one CPU per processor. */
int cpuId() { return 0; }

// Once busData has set the extra-name flag on the object and an extra record is given, the extra
// record's name is shown instead of the object's own. A null object yields an empty string.
const char *displayName(const TeObject *object, const TeExtra *extra) {
  if (object == nullptr) return "";
  if ((object->flags & TE_FLAG_EXTRA_NAME) != 0 && extra != nullptr) return extra->name;
  return object->name;
}

// The installed local hook, if any, gets a copy of each trace after the record has been handed
// over. With one object the line reads display name, unit:line, text. With two it reads the second
// object's display name, its plain name with the unit in parentheses, then line and text.
void echo(const char *unit, unsigned line, const char *text, TeObject *object, TeObject *object2, TeExtra *extra) {
  if (teEchoHook == nullptr) return;
  if (object == object2) {
    teEchoHook("%s %s:%d %s\n", displayName(object, extra), unit, static_cast<int>(line), text ? text : "");
  } else {
    teEchoHook("%s %s(%s):%d %s\n", displayName(object2, extra), object2 ? object2->name : "", unit,
               static_cast<int>(line), text ? text : "");
  }
}

/* Copy of a name into a kernel buffer, as the signal traces keep it. */
char *copyName(const char *name) {
  // A null name gives an empty copy of one byte.
  size_t length = name ? strlen(name) : 0;
  // Signal number 0 is used because the buffer only serves as storage; freeName returns it to the
  // pool.
  SIGNAL *buffer = PC_ALLOC(static_cast<OSBUFSIZE>(length + 1), 0);
  char *copy = reinterpret_cast<char *>(buffer);
  if (length > 0) memcpy(copy, name, length);
  copy[length] = '\0';
  return copy;
}

void freeName(char *copy) {
  SIGNAL *buffer = reinterpret_cast<SIGNAL *>(copy);
  PC_FREE_BUF(&buffer);
}

int signalTrace(uint32_t group, const char *unit, unsigned line, const char *format, SIGSELECT number,
                PROCESS pid, const char *name, TeObject *object, TeObject *object2) {
  char *copy = copyName(name);
  char text[TE_MAX_TEXT];
  // The format takes number, pid and name in that order. The result is cut at TE_MAX_TEXT bytes,
  // terminator included.
  snprintf(text, sizeof text, format, number, pid, copy);
  teWrite(group, unit, line, text, nullptr, 0, object, object2, nullptr);
  freeName(copy);
  return 1;
}

void writeUnexpected(uint32_t group, const char *unit, unsigned line, SIGNAL *signal, TeObject *object) {
  PROCESS from = PC_SENDER(&signal);
  // get_pcb returns a pool buffer or null. The process name is copied into the text before that
  // buffer is freed, so the free must stay after snprintf.
  OS_PCB *pcb = get_pcb(from);
  char text[TE_MAX_TEXT];
  snprintf(text, sizeof text, "Unexpected signal %d received from %s", static_cast<int>(signal->sig_no),
           pcb ? pcb->name : kUnknownProcess);
  if (pcb != nullptr) {
    SIGNAL *record = reinterpret_cast<SIGNAL *>(pcb);
    PC_FREE_BUF(&record);
  }
  // Passing the same object twice selects the one-object form of the echo.
  teWrite(group, unit, line, text, nullptr, 0, object, object, nullptr);
}

int busData(uint32_t group, uint32_t a, uint32_t b, const char *unit, unsigned line, const char *name,
            const char *text, const void *data, uint16_t length, TeObject *object, TeObject *object2) {
  // The extra record lives on this stack frame and is valid only for the teWrite below.
  // Value-initialisation leaves its last name byte zero, which keeps the strncpy result
  // terminated.
  TeExtra extra{};
  extra.a = a;
  extra.b = b;
  if (name != nullptr) strncpy(extra.name, name, sizeof extra.name - 1);
  // When two distinct objects are given, the second one decides. The extra-name flag stays set on
  // it after this call.
  TeObject *decider = object == object2 ? object : object2;
  decider->flags |= TE_FLAG_EXTRA_NAME;
  // Only raw groups 15 and 16 ask the extension whether the data are wanted, and a reply of 0
  // skips the write. Any other group, or a closed extension answering -1, is written.
  if ((group == TE_RAW15 || group == TE_RAW16) && call(TE_FN_DATA_WANTED, word(decider), word(data), length) == 0)
    return 1;
  teWrite(group, unit, line, text, data, length, object, object2, &extra);
  return 1;
}

}  // namespace

OSADDRESS teHandle = 0;
uint32_t teContext = 0;
TeObject teDefaultObject = {TE_OBJECT_MAGIC, 0, 0, TE_DEFAULT_MASK, 0, 0, "-"};
TeObject *teCurrentObject = &teDefaultObject;
TeCpuEntry *teCpuObjects = nullptr;
int (*teEchoHook)(const char *format, ...) = nullptr;
PROCESS teGlobalPid = 0;

int teStubTrue() { return 1; }

// Calling this again does nothing once the handle is open. The handle must be stored before the
// init call, because call refuses to run while teHandle is 0.
void teInit() {
  if (teHandle != 0) return;
  teHandle = extension_open("traceAndErrorInit");
  call(TE_FN_INIT, word(&teContext), word(&kInitArgument));
}

void teStartHook() { teInit(); }

// Every per-CPU entry is reset to the default object and mask before the table is published and
// the extension opened.
void teInitPerCpu() {
  for (TeCpuEntry &entry : cpuTable) entry = {&teDefaultObject, TE_DEFAULT_MASK};
  teCpuObjects = cpuTable;
  teInit();
}

void teHuntGlobal() { hunt("Sys_PYLTE_teGlobal", 0, &teGlobalPid, nullptr); }

// teCurrentObject is registered as a per-process variable, then the extension is asked to set this
// process's object through its address. A non-zero registration result is returned as is. With the
// extension closed, the -1 result becomes 0xFFFFFFFF.
uint32_t teRegisterProcess() {
  uint32_t result = procVarRegister(current_process(), reinterpret_cast<OSADDRESS *>(&teCurrentObject), 0);
  if (result != 0) return result;
  return static_cast<uint32_t>(call(TE_FN_PROCESS_OBJECT, word(&teCurrentObject)));
}

// Registers the table pointer as variable kind 1 instead. Returns 1 when teInitPerCpu never built
// the table; otherwise the extension gets the address of entry 0's object slot.
uint32_t teRegisterProcessPerCpu() {
  uint32_t result = procVarRegister(current_process(), reinterpret_cast<OSADDRESS *>(&teCpuObjects), 1);
  if (result != 0) return result;
  if (teCpuObjects == nullptr) return 1;
  return static_cast<uint32_t>(call(TE_FN_PROCESS_OBJECT, word(&teCpuObjects[cpuId()].object)));
}

// The extension is opened first, so an object defined before the start hook ran still reaches it.
// The extension writes the object through handle.
void teDefineObject(const char *name, TeObject **handle) {
  teInit();
  call(TE_FN_DEFINE_OBJECT, word(handle), word(name));
}

// After release the handle points at the default object, so traces made through it keep working.
void teReleaseObject(TeObject **handle) {
  call(TE_FN_RELEASE_OBJECT, word(*handle));
  *handle = &teDefaultObject;
}

// A null handle is first filled by the extension; if it stays null, fn runs under the unchanged
// current object. Otherwise the new object's used mask is cleared on entry, and the saved object
// is restored after fn returns.
intptr_t teRunWithObject(intptr_t (*fn)(), TeObject **handle) {
  TeObject *saved = teCurrentObject;
  if (*handle == nullptr) call(TE_FN_FILL_HANDLE, word(handle));
  if (*handle != nullptr) {
    teCurrentObject = *handle;
    teCurrentObject->usedMask = 0;
  }
  intptr_t result = fn();
  teCurrentObject = saved;
  return result;
}

// Falls back to the process-variable form when no per-CPU table exists. Otherwise it switches
// entry 0 and copies the object's enable mask into it; on return both are restored from the saved
// object.
intptr_t teRunWithObjectPerCpu(intptr_t (*fn)(), TeObject **handle) {
  if (teCpuObjects == nullptr) return teRunWithObject(fn, handle);
  TeCpuEntry &entry = teCpuObjects[cpuId()];
  TeObject *saved = entry.object;
  if (*handle == nullptr) call(TE_FN_FILL_HANDLE, word(handle));
  if (*handle != nullptr) {
    entry.object = *handle;
    entry.object->usedMask = 0;
    entry.enableMask = entry.object->enableMask;
  }
  intptr_t result = fn();
  entry.object = saved;
  entry.enableMask = saved->enableMask;
  return result;
}

void teWrite(uint32_t group, const char *unit, unsigned line, const char *text, const void *data,
             uint16_t dataLength, TeObject *object, TeObject *object2, TeExtra *extra) {
  // The record lives only for this call. Line numbers above 65535 are cut to 16 bits.
  TeRecord record{group, unit, static_cast<uint16_t>(line), text, data, dataLength, object, object2, extra};
  call(TE_FN_WRITE, word(&record));
  echo(unit, line, text, object, object2, extra);
}

int teTrace(uint32_t group, const char *unit, unsigned line, const char *text, TeObject *object) {
  teWrite(group, unit, line, text, nullptr, 0, object, object, nullptr);
  return 1;
}

int teTrace2(uint32_t group, const char *unit, unsigned line, const char *text, TeObject *object,
             TeObject *object2) {
  teWrite(group, unit, line, text, nullptr, 0, object, object2, nullptr);
  return 1;
}

int teTraceAlt(uint32_t group, const char *unit, unsigned line, const char *text, TeObject *object) {
  return teTrace(group, unit, line, text, object);
}

int teTrace2Alt(uint32_t group, const char *unit, unsigned line, const char *text, TeObject *object,
                TeObject *object2) {
  return teTrace2(group, unit, line, text, object, object2);
}

void teTraceCurrent(uint32_t group, const char *unit, unsigned line, const char *text) {
  // The group is marked used even when disabled, so the used mask records every group reached, not
  // just the ones traced.
  teCurrentObject->usedMask |= 1u << group;
  if (teEnabled(teCurrentObject, group)) teTrace(group, unit, line, text, teCurrentObject);
}

void teTraceCurrentPerCpu(uint32_t group, const char *unit, unsigned line, const char *text) {
  teCurrentObject->usedMask |= 1u << group;
  if (!teEnabled(teCurrentObject, group)) return;
  // The enable test is made on teCurrentObject, but the write goes to entry 0's object when the
  // per-CPU table exists.
  TeObject *object = teCpuObjects ? teCpuObjects[cpuId()].object : teCurrentObject;
  teTrace(group, unit, line, text, object);
}

int teTraceData(TeObject *object, uint32_t group, const char *unit, unsigned line, const char *text,
                const void *data, uint16_t length) {
  // The extension decides on object whether the data are wanted. teTraceData2 asks about object2
  // instead, while both objects go into the record.
  if (call(TE_FN_DATA_WANTED, word(object), word(data), length) != 0)
    teWrite(group, unit, line, text, data, length, object, object, nullptr);
  return 1;
}

int teTraceData2(TeObject *object, TeObject *object2, uint32_t group, const char *unit, unsigned line,
                 const char *text, const void *data, uint16_t length) {
  if (call(TE_FN_DATA_WANTED, word(object2), word(data), length) != 0)
    teWrite(group, unit, line, text, data, length, object, object2, nullptr);
  return 1;
}

int teBusData(uint32_t group, uint32_t a, uint32_t b, const char *unit, unsigned line, const char *name,
              const char *text, const void *data, uint16_t length, TeObject *object) {
  return busData(group, a, b, unit, line, name, text, data, length, object, object);
}

int teBusData2(uint32_t group, uint32_t a, uint32_t b, const char *unit, unsigned line, const char *name,
               const char *text, const void *data, uint16_t length, TeObject *object, TeObject *object2) {
  return busData(group, a, b, unit, line, name, text, data, length, object, object2);
}

int teRecSig(const char *unit, unsigned line, SIGNAL *signal, const char *name, TeObject *object) {
  // Traces the received signal's number and sender; the signal itself is left with the caller.
  return signalTrace(TE_REC_SIG, unit, line, "signo:%x sender :%x %s", signal->sig_no, PC_SENDER(&signal), name,
                     object, object);
}

int teRecSig2(const char *unit, unsigned line, SIGNAL *signal, const char *name, TeObject *object,
              TeObject *object2) {
  return signalTrace(TE_REC_SIG, unit, line, "signo:%x sender :%x %s", signal->sig_no, PC_SENDER(&signal), name,
                     object, object2);
}

int teSendSig(const char *unit, unsigned line, SIGSELECT signalNumber, PROCESS receiver, const char *name,
              TeObject *object) {
  // For a sent signal the receiver's pid takes the place of the sender.
  return signalTrace(TE_SEND_SIG, unit, line, "signo:%x receiver :%x %s", signalNumber, receiver, name, object,
                     object);
}

int teSendSig2(const char *unit, unsigned line, SIGSELECT signalNumber, PROCESS receiver, const char *name,
               TeObject *object, TeObject *object2) {
  return signalTrace(TE_SEND_SIG, unit, line, "signo:%x receiver :%x %s", signalNumber, receiver, name, object,
                     object2);
}

void teUnexpectedSignal(uint32_t group, const char *unit, unsigned line, SIGNAL *signal) {
  // Same marking and enable test as teTraceCurrent. The text names the sender, or "an unknown
  // process" when its record cannot be fetched.
  teCurrentObject->usedMask |= 1u << group;
  if (teEnabled(teCurrentObject, group)) writeUnexpected(group, unit, line, signal, teCurrentObject);
}

void teUnexpectedSignalPerCpu(uint32_t group, const char *unit, unsigned line, SIGNAL *signal) {
  teCurrentObject->usedMask |= 1u << group;
  if (!teEnabled(teCurrentObject, group)) return;
  writeUnexpected(group, unit, line, signal, teCpuObjects ? teCpuObjects[cpuId()].object : teCurrentObject);
}

// The extension chooses the path. A result of 0 with a buffer means the text is formatted here
// into that buffer, capped at TE_MAX_TEXT. Any other result lets the extension format from the
// argument list, passed by address.
char *teSprintf(const char *format, ...) {
  if (teHandle == 0) return const_cast<char *>(kNoFormatting);
  char *buffer = nullptr;
  va_list args;
  va_start(args, format);
  intptr_t how = call(TE_FN_TEXT_BUFFER, word(teCurrentObject), word(&args), word(format), word(&buffer),
                      static_cast<intptr_t>(teContext));
  if (how == 0 && buffer != nullptr)
    vsnprintf(buffer, TE_MAX_TEXT, format, args);
  else
    call(TE_FN_FORMAT, word(teCurrentObject), word(&args), word(format), word(&buffer));
  va_end(args);
  return buffer != nullptr ? buffer : const_cast<char *>(kNoFormatting);
}

/* TE_LOG_SIG: a 32-byte head and a payload of text, object name(s), unit
** and data, each cut so the payload stays within 512 bytes. */
SIGNAL *teBuildLogSignal(uint32_t group, const char *text, unsigned line, const char *unit, const void *data,
                         uint16_t dataLength, TeObject *object, TeObject *object2) {
  // The payload is built in a local array first, so the signal can be allocated at its exact size.
  constexpr size_t kHead = 32, kPayload = 512;
  // There are two names only when object2 is set and differs from object.
  bool two = object2 != nullptr && object2 != object;
  char payload[kPayload];
  size_t used = 0;
  auto put = [&](const char *part, size_t reserve) {
    // reserve holds back the bytes still needed later: one terminator per remaining field, plus
    // "(" and ")" with two objects. With one object, a 600-byte text gets room 512-0-3 = 509. The
    // name and unit then get room 0, and used ends at exactly 512 with no data.
    size_t room = kPayload - used > reserve ? kPayload - used - reserve : 0;
    size_t length = part ? strnlen(part, room) : 0;
    memcpy(payload + used, part ? part : "", length);
    used += length;
  };
  put(text, two ? 5 : 3);
  payload[used++] = '\0';
  uint16_t namesAt = static_cast<uint16_t>(used);
  put(object ? object->name : "", two ? 4 : 2);
  if (two) {
    put("(", 3);
    put(object2->name, 3);
    put(")", 2);
  }
  payload[used++] = '\0';
  uint16_t unitAt = static_cast<uint16_t>(used);
  put(unit, 1);
  payload[used++] = '\0';
  uint16_t dataAt = static_cast<uint16_t>(used);
  // Data fill only what is left of the 512 bytes, so a long text or name shortens the data first.
  size_t dataBytes = data ? std::min<size_t>(dataLength, kPayload - used) : 0;
  if (dataBytes > 0) memcpy(payload + used, data, dataBytes);
  used += dataBytes;

  SIGNAL *sig = PC_ALLOC(static_cast<OSBUFSIZE>(kHead + used), TE_LOG_SIG);
  auto *bytes = reinterpret_cast<uint8_t *>(sig);
  auto put16 = [&](size_t at, uint16_t v) { memcpy(bytes + at, &v, 2); };
  // namesAt, unitAt and dataAt are indexes into the payload, which starts at byte 32. The word at
  // 4 holds the payload size plus 24.
  put16(4, static_cast<uint16_t>(used + 24));
  put16(16, static_cast<uint16_t>(line));
  put16(18, 0);
  put16(20, namesAt);
  put16(22, unitAt);
  // The data offset is written only when data bytes were copied.
  if (dataBytes > 0) put16(24, dataAt);
  put16(26, static_cast<uint16_t>(dataBytes));
  memcpy(bytes + 28, &group, 4);
  memcpy(bytes + kHead, payload, used);
  return sig;
}
