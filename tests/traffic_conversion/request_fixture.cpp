/*
** The shared fixture of the request-service tests (see request_fixture.h).
*/
#include "request_fixture.h"

#include <algorithm>
#include <cstring>

#include "database_access.h"
#include "table_fixture.h"
#include "te_handlers.h"
#include "virta_database.h"
#include "virta_dbagent.h"

namespace request_test {

namespace {

// Sent back to the sender after every signal the service takes, request or not, so serve and
// TearDown know the hook has returned; it carries the hook's result and the used mask.
constexpr SIGSELECT HANDLED_SIG = 0x7E5701;    /* service -> tester: the signal has been handled */
constexpr SIGSELECT DISCONNECT_SIG = 0x7E5702; /* tester -> service: close the connection */
constexpr OSTIME kWait = 600000;
// The header relies on this being a lower priority than the tester's, so the tester runs as soon
// as a response is sent and can see whether the connection was still open.
constexpr OSPRIORITY kServicePriority = 22;

struct HandledSignal {
  SIGSELECT sig_no;
  int32_t wasRequest;
  uint32_t usedMask;
};

// The only instance is shared by the service process and the test thread: self.dbEnv points at
// env, and a zero pid means the processes have not been started yet.
struct ServiceProcess {
  MpSwAueSelf self;
  DbClientEnvironment env;
  PROCESS pid;
};
ServiceProcess standIn{};

/* The receive loop of the conversion service, as far as requests go: the
** used mask is cleared before each signal, the hook serves it, the signal
** is freed. */
void serviceMain() {
  teInit();
  teRegisterProcess();
  virtaDbApi.dbiInit();
  standIn.env.clientHandle = virtaDbApi.dbiGetClient();
  // The context must be in place before the first request, since the hook reaches the connection
  // only through self.dbEnv.
  standIn.self.dbEnv = &standIn.env;
  standIn.self.MPSWAUE_state = MPSWAUE_INITIATED;
  // A selection list whose first word is zero makes receive take any signal.
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *signal = receive(any);
    // Taken before free_buf, because the handled signal goes back to whoever sent the request.
    PROCESS from = sender(&signal);
    // Cleared first so that the mask reported covers only the handling of this signal.
    teCurrentObject->usedMask = 0;
    BOOL wasRequest = TRUE;
    // The disconnect clears the error flag first; wasRequest stays TRUE, which TearDown does not
    // check.
    if (signal->sig_no == DISCONNECT_SIG) {
      standIn.env.error = 0;
      BlibSueDisConnectFromDb(&standIn.env);
    } else {
      wasRequest = MPSWAUE_handleRequest(&standIn.self, signal);
    }
    // Read before the next receive, which could start another signal's handling.
    uint32_t usedMask = teCurrentObject->usedMask;
    free_buf(&signal);
    auto *handled = alloc_as<HandledSignal>(HANDLED_SIG);
    handled->wasRequest = wasRequest;
    handled->usedMask = usedMask;
    send(as_sig(&handled), from);
  }
}

/* What a conversion module starts before its service runs, then the
** service stand-in. */
void start_once(testkit::TestNode &node, testkit::Tester &t) {
  // The processes live for the whole test program; later SetUps only reset state.
  if (standIn.pid != 0) return;
  teInit();
  teRegisterProcess();
  node.start_platform_process("VsDb_name_proc", [] {
    teInit();
    VsDb_name_proc();
  });
  // Gives the name process time to come up before VirtaDbAgent_fetchApi and before the service
  // starts.
  t.run_for(10);
  VirtaDbAgent_fetchApi();
  standIn.pid = node.start_platform_process("request_service", serviceMain, kServicePriority);
  t.run_for(10);
}

}  // namespace

/* ---- fake services and steps ---- */

Script script;

namespace {

// Tables are numbered by a counter that runs over the whole test, so a service and two steps
// create Service_1, StepA_2 and StepB_3, and the log shows the call order.
BOOL runStatement(DbClientEnvironment *dbEnv, char *reason, const std::string &name) {
  script.calls.push_back(name);
  std::string table = name + "_" + std::to_string(++script.tablesCreated);
  std::string sql = "create table " + table + " (theclientsuniqueid integer)";
  return BlibSueCreateNewTable(dbEnv, sql.c_str(), reason);
}

// The context is copied before the service's own statement runs, so envAtEntry shows what the
// frame handed over.
BOOL recordService(MpSwAueRequestCall *call) {
  script.envAtEntry = *call->dbEnv;
  script.reasonAtEntry = call->reason;
  script.listCount = call->list.numberOfElements;
  script.listNull = call->list.elements == nullptr;
  // Copies count times listWords words, e.g. 2 elements of width 2 give 4 words; with listWords 0
  // nothing is copied.
  if (call->list.elements != nullptr)
    script.list.assign(call->list.elements, call->list.elements + call->list.numberOfElements * script.listWords);
  else
    script.list.clear();
  // A failed statement returns FALSE at once, so dropConnection and script.result do not apply.
  if (!runStatement(call->dbEnv, call->reason, "Service")) return FALSE;
  if (script.dropConnection) host::DatabaseService::of(*host::Node::current())->drop_connections();
  return script.result;
}

// Env and reason are recorded on entry, before the statement, so a test can check the reset that
// came before the step.
BOOL step(DbClientEnvironment *dbEnv, char *reason, const std::string &name) {
  script.stepEnvs.push_back(*dbEnv);
  script.stepReasons.push_back(reason);
  if (!runStatement(dbEnv, reason, name)) return FALSE;
  // Only the step whose name matches failingStep fails; the other steps succeed once their
  // statement has run.
  if (script.failingStep != name) return TRUE;
  if (script.failingStepLeavesState) {
    dbEnv->error = 1;
    dbEnv->activeQueryHandle = 5;
    strcpy(reason, "left behind");
  }
  return FALSE;
}

}  // namespace

BOOL converts(MpSwAueRequestCall *call) { return recordService(call); }

BOOL creates(MpSwAueRequestCall *call) {
  BOOL result = recordService(call);
  if (result) call->froId = CREATED_FRO_ID;
  return result;
}

BOOL createsIds(MpSwAueRequestCall *call) {
  // Ids are written before recordService, so they stand even when the service returns FALSE.
  for (int32_t i = 0; i < call->count; i++) call->output[i] = 0x58000000 + i;
  return recordService(call);
}

BOOL addsDevices(MpSwAueRequestCall *call) {
  // Elements are three words wide, so element i starts at word 3 * i.
  for (int32_t i = 0; i < call->list.numberOfElements; i++) call->list.elements[3 * i] = 0x18000001 + i;
  return recordService(call);
}

BOOL findsDevices(MpSwAueRequestCall *call) {
  for (int32_t i = 0; i < call->list.numberOfElements; i++) {
    if (call->list.elements[i] != 2) continue;
    // Each output record is 1 + MPSWAUE_DEVICES_PER_SET words; only elements equal to 2 get one
    // filled.
    int32_t *record = call->output + i * (1 + MPSWAUE_DEVICES_PER_SET);
    record[0] = 2;
    record[1] = 7;
    record[2] = 8;
  }
  return recordService(call);
}

BOOL createsCables(MpSwAueRequestCall *call) {
  // Count 2 with words 1 and 3 set puts 0x7001 and 0x7002 in the second word of each of the first
  // two two-word records.
  call->count = 2;
  call->output[1] = 0x7001;
  call->output[3] = 0x7002;
  return recordService(call);
}

BOOL refuses(MpSwAueRequestCall *call) {
  // Its call is recorded, but whatever recordService returns is overridden.
  recordService(call);
  return FALSE;
}

BOOL StepA(DbClientEnvironment *dbEnv, char *reason) { return step(dbEnv, reason, "StepA"); }
BOOL StepB(DbClientEnvironment *dbEnv, char *reason) { return step(dbEnv, reason, "StepB"); }
BOOL StepC(DbClientEnvironment *dbEnv, char *reason) { return step(dbEnv, reason, "StepC"); }
BOOL ListStepD(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list) {
  // Recorded before the step, which stores nothing of the list itself.
  script.listCount = list->numberOfElements;
  return step(dbEnv, reason, "ListStepD");
}

/* ---- the fixture ---- */

MpSwAueSelf &RequestServiceTest::self() { return standIn.self; }
DbClientEnvironment &RequestServiceTest::env() { return standIn.env; }

void RequestServiceTest::SetUp() {
  node.set_setting("db.default", file);
  library().keep_statement_log(true);
  node.traces().set_mask("request_service",
                         TE_DEFAULT_MASK | (1u << TE_ENTRY) | (1u << 11) | (1u << TE_REQUEST_DETAIL));
  start_once(node, t);
  // Cleared after start_once so the trace lookups see only this test's records.
  node.traces().clear();
  standIn.self.MPSWAUE_state = MPSWAUE_INITIATED;
  standIn.self.reason[0] = '\0';
  script = Script{};
}

void RequestServiceTest::TearDown() {
  library().refuse_connects(false);
  library().fail_statements("");
  // The connection belongs to the service process, so it is closed there and the tester waits
  // until that is done.
  if (standIn.env.connected) {
    SIGNAL *disconnect = alloc(sizeof(SIGSELECT), DISCONNECT_SIG);
    send(&disconnect, standIn.pid);
    SIGNAL *handled = t.receive_w_tmo(kWait, {HANDLED_SIG});
    ASSERT_NE(handled, nullptr);
    free_buf(&handled);
  }
  EXPECT_EQ(standIn.env.connected, 0u);
  // Clears the rows installed by use, so no test serves from another test's table.
  MPSWAUE_useRequestTable(nullptr);
  /* Nothing of a test may stay queued for the next one. */
  EXPECT_EQ(t.receive_w_tmo(0), nullptr);
}

void RequestServiceTest::use(const MpSwAueRequestDescriptor *rows) { MPSWAUE_useRequestTable(rows); }

Served RequestServiceTest::serve(SIGSELECT number, const std::vector<int32_t> &words, OSBUFSIZE size) {
  // The default holds the number and every word, e.g. 3 words give 4 + 12 = 16 bytes.
  if (size == 0) size = static_cast<OSBUFSIZE>(sizeof(SIGSELECT) + 4 * words.size());
  SIGNAL *request = alloc(size, number);
  // A smaller size clips the words, so a test can send a request shorter than its count says.
  size_t bytes = std::min<size_t>(size - sizeof(SIGSELECT), 4 * words.size());
  if (bytes > 0) memcpy(reinterpret_cast<int32_t *>(request) + 1, words.data(), bytes);
  send(&request, standIn.pid);
  Served served;
  for (;;) {
    // The response (number + 1) comes before HANDLED_SIG, which the service sends last.
    SIGNAL *signal = t.receive_w_tmo(kWait, {number + 1, HANDLED_SIG});
    if (signal == nullptr) {
      ADD_FAILURE() << "the service did not finish the request";
      break;
    }
    if (signal->sig_no == HANDLED_SIG) {
      auto *handled = reinterpret_cast<HandledSignal *>(signal);
      served.wasRequest = handled->wasRequest != 0;
      served.usedMask = handled->usedMask;
      free_buf(&signal);
      break;
    }
    EXPECT_FALSE(served.answered) << "a second response";
    served.answered = true;
    // Checked while the service has not yet run again, thanks to its lower priority.
    served.connectedAtAnswer = connectionOpen();
    served.size = sigsize(&signal);
    const int32_t *w = reinterpret_cast<int32_t *>(signal) + 1;
    served.words.assign(w, w + (served.size - sizeof(SIGSELECT)) / 4);
    free_buf(&signal);
  }
  return served;
}

std::vector<std::string> RequestServiceTest::statements() {
  // Only the log of the service's current handle and pid counts; the under-way markers are
  // stripped out.
  for (auto &log : library().connection_logs())
    if (log.handle == standIn.env.connectionHandle && log.owner == standIn.pid)
      return table_test::withoutUnderWayMarkers(log.statements);
  return {};
}

size_t RequestServiceTest::connections() {
  size_t count = 0;
  for (auto &log : library().connection_logs())
    if (log.owner == standIn.pid) count++;
  return count;
}

bool RequestServiceTest::connectionOpen() {
  for (auto &log : library().connection_logs())
    if (log.handle == standIn.env.connectionHandle && log.owner == standIn.pid) return log.open;
  return false;
}

bool RequestServiceTest::has_table(const std::string &name) {
  // Pending transactions are committed first, so the separate query on the file sees the tables.
  library().commit_open_transactions();
  return !table_test::query_sql(file, "select name from sqlite_master where type='table' and lower(name)=lower('" +
                                          name + "')")
              .empty();
}

std::vector<std::string> RequestServiceTest::traced(uint32_t group, const std::string &part) {
  std::vector<std::string> texts;
  for (auto &r : node.traces().records())
    if (r.pid == standIn.pid && r.group == group && r.text.find(part) != std::string::npos) texts.push_back(r.text);
  return texts;
}

// Counts over all records in the store, not just the service's, so indices from two calls can be
// compared.
int RequestServiceTest::traceIndex(const std::string &part) {
  auto records = node.traces().records();
  for (size_t i = 0; i < records.size(); i++)
    if (records[i].pid == standIn.pid && records[i].text.find(part) != std::string::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace request_test
