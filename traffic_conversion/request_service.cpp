/*
** The frame that serves every table request (see request_service.h): size
** checks, connect, element list and outputs, table service, follow-up
** steps, response and disconnect in the kind's order.
**
** A request is served from one Request record on the stack. Everything it
** allocates (the element copy, the service's output array) is released in
** one place when the request has been handled, whichever way it ended.
*/
#include "request_service.h"

#include <cstdlib>
#include <cstring>

#include "database_access.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "ZbtTASwAueU";
constexpr uint32_t TE_COPY_DETAIL = 11;

/* The rows MPSWAUE_handleRequest serves from; null: the module's. */
const MpSwAueRequestDescriptor *installedTable = nullptr;

struct Request {
  MpSwAueSelf *self_p;
  const MpSwAueRequestKind *kind;
  const MpSwAueRequestDescriptor *row; /* null while the request is not served */
  PROCESS to;
  int32_t count;  /* the request's count (0 when it has none) */
  bool prepared;  /* the element list and outputs are ready for the service */
  BOOL raw;       /* what the table service returned */
  int32_t result; /* the result word */
  MpSwAueRequestCall call;
};

int32_t *wordsAfterNumber(SIGNAL *signal) { return reinterpret_cast<int32_t *>(signal) + 1; }

size_t fixedBytes(const MpSwAueRequestKind *kind) { return sizeof(SIGSELECT) + 4u * kind->fixedWords; }

/* The failure exit of the service frame: the text, with the marking form,
** ends the request. The mark is cleared at once: the exit neither answers
** nor reports an error status. */
void failureExit(const char *text) {
  TE_TRACE_CURRENT(TE_ERROR, text);
  teCurrentObject->usedMask = 0;
}

/* ---- the request's texts ---- */

int32_t responseCount(const Request &r);

int32_t textValue(const Request &r, MpSwAueTextValue value) {
  switch (value) {
    case MPSWAUE_V_DBENV:
      return static_cast<int32_t>(reinterpret_cast<intptr_t>(r.call.dbEnv));
    case MPSWAUE_V_ARG0:
    case MPSWAUE_V_ARG1:
    case MPSWAUE_V_ARG2:
    case MPSWAUE_V_ARG3: {
      unsigned index = value - MPSWAUE_V_ARG0;
      return index < r.kind->fixedWords ? r.call.args[index] : 0;
    }
    case MPSWAUE_V_FRO_ID:
      return r.call.froId;
    case MPSWAUE_V_RAW:
      return r.raw;
    case MPSWAUE_V_RESULT:
      return r.result;
    case MPSWAUE_V_COUNT:
      return responseCount(r);
    case MPSWAUE_V_END:
      break;
  }
  return 0;
}

void traceText(uint32_t group, const Request &r, const MpSwAueRequestText &text) {
  if (text.format == nullptr || !TE_ON(group)) return;
  int32_t v[MPSWAUE_TEXT_VALUES] = {};
  for (size_t i = 0; i < MPSWAUE_TEXT_VALUES && text.values[i] != MPSWAUE_V_END; i++)
    v[i] = textValue(r, text.values[i]);
  static_assert(MPSWAUE_TEXT_VALUES == 6);
  teTrace(group, TE_UNIT, __LINE__, teSprintf(text.format, v[0], v[1], v[2], v[3], v[4], v[5]), teCurrentObject);
}

/* ---- checks before anything is done ---- */

/* TRUE when the request holds its layout and a count it may carry; else
** traced (marking) and left to be answered with result 1. */
BOOL fitsLayout(Request &r, SIGNAL *signal) {
  OSBUFSIZE size = sigsize(&signal);
  if (size < fixedBytes(r.kind)) {
    TE_TRACE_CURRENTF(TE_ERROR, "Received: %s of %u bytes, shorter than its layout", r.kind->name,
                      static_cast<unsigned>(size));
    return FALSE;
  }
  if (!r.kind->counted) return TRUE;
  int32_t count = r.call.args[0];
  size_t room = r.kind->elementWords == 0 ? SIZE_MAX : (size - fixedBytes(r.kind)) / (4u * r.kind->elementWords);
  if (count < 0 || count > r.kind->maxCount) {
    TE_TRACE_CURRENTF(TE_ERROR, "Received: %s with count %d, out of range 0 to %d", r.kind->name,
                      static_cast<int>(count), static_cast<int>(r.kind->maxCount));
    return FALSE;
  }
  if (static_cast<size_t>(count) > room) {
    TE_TRACE_CURRENTF(TE_ERROR, "Received: %s with count %d that its %u bytes do not hold", r.kind->name,
                      static_cast<int>(count), static_cast<unsigned>(size));
    return FALSE;
  }
  r.count = count;
  return TRUE;
}

const MpSwAueRequestDescriptor *findRow(const MpSwAueRequestDescriptor *table, SIGSELECT number,
                                        const int32_t *args) {
  for (const MpSwAueRequestDescriptor *row = table; row->kind != nullptr; row++)
    if (row->kind->number == number && (row->kind->applies == nullptr || row->kind->applies(args))) return row;
  return nullptr;
}

/* ---- element list and outputs ---- */

/* The request's elements in the service's word order. */
BOOL copyElements(Request &r) {
  const MpSwAueRequestKind *kind = r.kind;
  if (kind->elementWords == 0 || r.count == 0) return TRUE;
  size_t words = static_cast<size_t>(r.count) * kind->elementWords;
  if (kind->copyText != nullptr) TE_TRACEF(TE_COPY_DETAIL, kind->copyText, static_cast<int>(4 * words));
  auto *elements = static_cast<int32_t *>(malloc(4 * words));
  if (elements == nullptr) return FALSE;
  const int32_t *from = r.call.args + kind->fixedWords;
  for (size_t e = 0; e < words; e += kind->elementWords)
    for (size_t w = 0; w < kind->elementWords; w++) elements[e + w] = from[e + kind->order[w]];
  r.call.list = {r.count, elements};
  return TRUE;
}

/* Words per entry of an array output or response. */
size_t entryWords(const MpSwAueRequestKind *kind) {
  switch (kind->response) {
    case MPSWAUE_RSP_ID_ARRAY:
      return 1;
    case MPSWAUE_RSP_ELEMENTS:
      return kind->elementWords;
    case MPSWAUE_RSP_DEVICE_PAIRS:
    case MPSWAUE_RSP_CABLE_PAIRS:
      return 2;
    case MPSWAUE_RSP_RESULT:
    case MPSWAUE_RSP_FRO_ID:
      break;
  }
  return 0;
}

/* The zero-filled array a service writes its results into. */
BOOL prepareOutput(Request &r) {
  size_t words = 0;
  switch (r.kind->response) {
    case MPSWAUE_RSP_ID_ARRAY:
      words = static_cast<size_t>(r.count);
      break;
    case MPSWAUE_RSP_DEVICE_PAIRS:
      words = static_cast<size_t>(r.count) * (1 + MPSWAUE_DEVICES_PER_SET);
      break;
    case MPSWAUE_RSP_CABLE_PAIRS:
      words = 2 * static_cast<size_t>(r.count);
      break;
    default:
      return TRUE;
  }
  r.call.count = r.count;
  if (words == 0) return TRUE;
  r.call.output = static_cast<int32_t *>(calloc(words, sizeof(int32_t)));
  if (r.call.output == nullptr) return FALSE;
  if (r.kind->response == MPSWAUE_RSP_CABLE_PAIRS)
    for (int32_t i = 0; i < r.count; i++) r.call.output[2 * i] = r.call.args[r.kind->fixedWords + i];
  return TRUE;
}

void release(Request &r) {
  free(r.call.list.elements);
  free(r.call.output);
  r.call.list = {0, nullptr};
  r.call.output = nullptr;
}

/* ---- the response ---- */

/* Device pairs of the records the service filled: one per device word of
** every record whose set word is not 0. */
int32_t devicePairs(const Request &r, int32_t *pairs) {
  int32_t m = 0;
  for (int32_t i = 0; i < r.count && r.call.output != nullptr; i++) {
    const int32_t *record = r.call.output + i * (1 + MPSWAUE_DEVICES_PER_SET);
    if (record[0] == 0) continue;
    for (int32_t d = 1; d <= MPSWAUE_DEVICES_PER_SET; d++) {
      if (record[d] == 0) continue;
      if (pairs != nullptr) {
        pairs[2 * m] = record[0];
        pairs[2 * m + 1] = record[d];
      }
      m++;
    }
  }
  return m;
}

/* The response's count word; what the service left is never trusted beyond
** what was prepared for it. */
int32_t responseCount(const Request &r) {
  if (!r.prepared) return 0;
  switch (r.kind->response) {
    case MPSWAUE_RSP_ID_ARRAY:
      return r.count;
    case MPSWAUE_RSP_ELEMENTS:
      return r.call.list.numberOfElements;
    case MPSWAUE_RSP_DEVICE_PAIRS:
      return devicePairs(r, nullptr);
    case MPSWAUE_RSP_CABLE_PAIRS:
      return r.call.count < 0 ? 0 : (r.call.count > r.count ? r.count : r.call.count);
    case MPSWAUE_RSP_RESULT:
    case MPSWAUE_RSP_FRO_ID:
      break;
  }
  return 0;
}

void fillEntries(const Request &r, int32_t count, int32_t *entries) {
  const MpSwAueRequestKind *kind = r.kind;
  size_t width = entryWords(kind);
  switch (kind->response) {
    case MPSWAUE_RSP_ID_ARRAY:
    case MPSWAUE_RSP_CABLE_PAIRS:
      if (count > 0) memcpy(entries, r.call.output, width * count * sizeof(int32_t));
      break;
    case MPSWAUE_RSP_ELEMENTS: /* back into the request's word order */
      for (size_t e = 0; e < width * count; e += width)
        for (size_t w = 0; w < width; w++) entries[e + kind->order[w]] = r.call.list.elements[e + w];
      break;
    case MPSWAUE_RSP_DEVICE_PAIRS:
      devicePairs(r, entries);
      break;
    case MPSWAUE_RSP_RESULT:
    case MPSWAUE_RSP_FRO_ID:
      break;
  }
}

/* Builds the response, zero-filled, and sends it to the request's sender.
** Array responses hold {result, count} and room for one entry more than
** the count. */
void respond(Request &r) {
  const MpSwAueRequestKind *kind = r.kind;
  int32_t count = responseCount(r);
  size_t size = sizeof(SIGSELECT) + sizeof(int32_t);
  if (kind->response == MPSWAUE_RSP_FRO_ID) size += sizeof(int32_t);
  size_t width = entryWords(kind);
  if (width > 0) size += sizeof(int32_t) + (static_cast<size_t>(count) + 1) * width * sizeof(int32_t);
  SIGNAL *response = ALLOC_FL(static_cast<OSBUFSIZE>(size), kind->number + 1);
  int32_t *words = wordsAfterNumber(response);
  memset(words, 0, size - sizeof(SIGSELECT));
  words[0] = r.result;
  if (kind->response == MPSWAUE_RSP_FRO_ID) words[1] = r.call.froId;
  if (width > 0) {
    words[1] = count;
    fillEntries(r, count, words + 2);
  }
  if (kind->sentTracedBeforeSend) traceText(TE_REQUEST_DETAIL, r, kind->sent);
  SEND_FL(&response, r.to);
  if (!kind->sentTracedBeforeSend) traceText(TE_REQUEST_DETAIL, r, kind->sent);
}

/* ---- serving ---- */

/* Runs the follow-up steps, each after a reset; FALSE when one failed
** (the request has then ended). */
BOOL runFollowUps(Request &r) {
  for (const MpSwAueFollowUp &followUp : r.row->followUps) {
    if (followUp.step == nullptr && followUp.listStep == nullptr) continue;
    MPSWAUE_resetDbClientEnvironment(r.self_p);
    DbClientEnvironment *dbEnv = r.call.dbEnv;
    BOOL done = followUp.step != nullptr ? followUp.step(dbEnv, r.call.reason)
                                         : followUp.listStep(dbEnv, r.call.reason, &r.call.list);
    if (!done) {
      failureExit(teSprintf("%s failed during conversion.", followUp.name));
      return FALSE;
    }
    if (followUp.doneText != nullptr) TE_TRACE(TE_REQUEST_DETAIL, followUp.doneText);
  }
  return TRUE;
}

/* The table service and its follow-ups; FALSE when the request has ended. */
BOOL runServiceAndFollowUps(Request &r) {
  /* Reset here too, so that the service does not start with what a failed
  ** earlier request or run left in the context. */
  MPSWAUE_resetDbClientEnvironment(r.self_p);
  r.raw = r.row->service != nullptr ? r.row->service(&r.call) : TRUE;
  if (r.row->service != nullptr && !r.kind->returnedTracedAfterDisconnect)
    traceText(TE_REQUEST_DETAIL, r, r.kind->returned);
  if (r.call.exitText != nullptr) {
    failureExit(r.call.exitText);
    return FALSE;
  }
  if (r.raw && !r.call.skipFollowUps) return runFollowUps(r);
  return TRUE;
}

/* The request's work, marked under way as a whole (step_marker.h): a
** request writes the rows of several tables, or a chain of versions, in
** more statements than one, and a node that stops half way leaves the
** marker beside what was written, for FINISH and CONVERT to refuse. A
** marker that cannot be made or dropped fails the request (result 1). */
BOOL runServices(Request &r) {
  if (!r.prepared) {
    r.raw = FALSE;
    return TRUE;
  }
  MPSWAUE_resetDbClientEnvironment(r.self_p);
  BOOL going = TRUE;
  BOOL marked = sueRunMarked(r.call.dbEnv, TE_UNIT, r.kind->name, [&r, &going] {
    going = runServiceAndFollowUps(r);
    return TRUE;
  });
  if (!marked) r.raw = FALSE;
  return going;
}

void serve(Request &r) {
  DbClientEnvironment *dbEnv = r.call.dbEnv;
  if (!BlibSueConnectToDb(dbEnv)) {
    failureExit(teSprintf("Received: %s, connect to db failed", r.kind->name));
    return;
  }
  traceText(TE_REQUEST_DETAIL, r, r.kind->received);
  r.prepared = copyElements(r) && prepareOutput(r);
  if (!r.prepared) TE_TRACE_CURRENTF(TE_ERROR, "Received: %s, no memory for its %d elements", r.kind->name, r.count);
  if (!runServices(r)) return;
  r.result = r.prepared && r.raw ? 0 : 1;
  if (r.kind->disconnectFirst) {
    if (!BlibSueDisConnectFromDb(dbEnv)) {
      failureExit("DisConnect from db failed");
      return;
    }
    if (r.kind->returnedTracedAfterDisconnect) traceText(TE_REQUEST_DETAIL, r, r.kind->returned);
    respond(r);
  } else {
    respond(r);
    if (!BlibSueDisConnectFromDb(dbEnv)) failureExit("DisConnect from db failed");
  }
}

}  // namespace

BOOL MPSWAUE_auxPiuTypeService(MpSwAueRequestCall *call, MpSwAueUpdateStep update, SueRequestStep convert) {
  BOOL tablesHandled = FALSE;
  if (!update(call->dbEnv, call->reason, &call->list, &tablesHandled)) {
    call->exitText = "ecUpdateAuxPiuType failed during update!";
    return FALSE;
  }
  if (tablesHandled) {
    TE_TRACE(TE_REQUEST_DETAIL, "ecUpdateAuxPiuType returned tablesHandled! No need for aux piu table conversion!");
    call->skipFollowUps = TRUE;
    return TRUE;
  }
  BOOL converted = convert(call->dbEnv, call->reason, &call->list);
  TE_TRACEF(TE_REQUEST_DETAIL, "EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1 returned: %d", converted);
  return converted;
}

BOOL MPSWAUE_handleRequestFrom(const MpSwAueRequestDescriptor *table, MpSwAueSelf *self_p, SIGNAL *signal) {
  const MpSwAueRequestKind *kind = MPSWAUE_requestKind(signal->sig_no);
  if (kind == nullptr) return FALSE;
  Request r{};
  r.self_p = self_p;
  r.kind = kind;
  r.to = SENDER_FL(&signal);
  r.raw = FALSE;
  r.result = 1;
  r.call.dbEnv = self_p->dbEnv;
  r.call.reason = self_p->reason;
  r.call.args = wordsAfterNumber(signal);
  r.call.froId = -1;
  if (fitsLayout(r, signal)) {
    r.row = findRow(table, signal->sig_no, r.call.args);
    if (r.row == nullptr) TE_TRACE_CURRENTF(TE_ERROR, "Received: %s, no table service for it", kind->name);
  }
  if (r.row != nullptr) {
    r.kind = r.row->kind;
    serve(r);
  } else {
    respond(r); /* result 1, nothing done */
  }
  release(r);
  return TRUE;
}

BOOL MPSWAUE_handleRequest(MpSwAueSelf *self_p, SIGNAL *signal) {
  return MPSWAUE_handleRequestFrom(installedTable != nullptr ? installedTable : mpswAueRequestTable, self_p, signal);
}

void MPSWAUE_useRequestTable(const MpSwAueRequestDescriptor *table) { installedTable = table; }
