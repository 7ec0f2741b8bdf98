/*
** What the request-service tests share: one node per test program with the
** platform clients started as a module starts them, a stand-in for the
** conversion service process that hands every signal to
** MPSWAUE_handleRequest (served from the rows a test installs), and a fresh
** database file per test.
**
** The test thread plays the traffic application: it sends a request to the
** service process and waits until the service has handled it. The service
** runs at a lower priority than the tester, so the tester runs the moment a
** response is sent, and sees whether the service's connection was still
** open when the answer arrived.
*/
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_client.h"
#include "request_service.h"
#include "testkit.h"

namespace request_test {

/* What the tester saw of one request. */
struct Served {
  bool answered = false;           /* a response (request number + 1) arrived */
  OSBUFSIZE size = 0;              /* its size in bytes */
  std::vector<int32_t> words;      /* its words after the signal number */
  bool connectedAtAnswer = false;  /* the service's connection was open when it arrived */
  bool wasRequest = false;         /* what the request hook returned */
  uint32_t usedMask = 0;           /* the service's used mask after the hook */
};

/* ---- table services and steps a test puts in its rows ----
** Each records its call in `script` and runs one "create table <Name>_<n>"
** through the service's connection, so that the statement log shows the
** order of the calls and the database what they did. */

struct Script {
  BOOL result = TRUE;                 /* what the fake services return */
  std::vector<std::string> calls;     /* services and steps, in call order */
  int tablesCreated = 0;              /* numbers the tables they create */
  std::string failingStep;            /* the step of this name returns FALSE */
  bool failingStepLeavesState = false;/* ... leaving an error flag, a query handle and a reason */
  bool dropConnection = false;        /* a service drops the service's connection */
  /* What the last service call saw on entry. */
  DbClientEnvironment envAtEntry{};
  std::string reasonAtEntry;
  int32_t listCount = -99;
  bool listNull = false;
  std::vector<int32_t> list;          /* its elements, as many words as listWords says */
  size_t listWords = 0;               /* words per element the service copies into `list` */
  /* What each step saw on entry. */
  std::vector<DbClientEnvironment> stepEnvs;
  std::vector<std::string> stepReasons;
};
extern Script script;

/* Services: */
BOOL converts(MpSwAueRequestCall *call);     /* only its statement */
BOOL creates(MpSwAueRequestCall *call);      /* froId := CREATED_FRO_ID when it succeeds */
BOOL createsIds(MpSwAueRequestCall *call);   /* CREATE_SA: output[i] := 0x58000000 + i */
BOOL addsDevices(MpSwAueRequestCall *call);  /* ADD_WUSK_TPA_DEV: list word 0 of element i := 0x18000001 + i */
BOOL findsDevices(MpSwAueRequestCall *call); /* GET_DEVICE_INFO: set 2 has devices 7 and 8 */
BOOL createsCables(MpSwAueRequestCall *call);/* CREATE_ANT_FEEDER_CABLE: the first two get 0x7001, 0x7002 */
BOOL refuses(MpSwAueRequestCall *call);      /* FALSE, writes nothing */
constexpr int32_t CREATED_FRO_ID = 0x10A0001;
/* Steps: */
BOOL StepA(DbClientEnvironment *dbEnv, char *reason);
BOOL StepB(DbClientEnvironment *dbEnv, char *reason);
BOOL StepC(DbClientEnvironment *dbEnv, char *reason);
BOOL ListStepD(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list);

class RequestServiceTest : public testkit::SharedNodeTest {
 public:
  void SetUp() override;
  void TearDown() override;

  /* The rows the service serves from until the test ends. */
  void use(const MpSwAueRequestDescriptor *rows);
  /* Sends a request with these words after its number (in a buffer of
  ** `size` bytes, default 4 + 4 x words) and waits until it was handled. */
  Served serve(SIGSELECT number, const std::vector<int32_t> &words, OSBUFSIZE size = 0);

  host::DatabaseService &library() { return *host::DatabaseService::of(node); }
  /* Statements of the service's current (or last) connection, in order. */
  std::vector<std::string> statements();
  /* Connections the service has made since the node started. */
  size_t connections();
  /* The service's connection is open now. */
  bool connectionOpen();
  bool has_table(const std::string &name);
  /* Texts of the service's trace records of a group containing the part. */
  std::vector<std::string> traced(uint32_t group, const std::string &part);
  /* Index in the trace store of the first record containing the part, or -1. */
  int traceIndex(const std::string &part);

  /* The service's record and conversion context. */
  static MpSwAueSelf &self();
  static DbClientEnvironment &env();
  /* The value "dbEnv = %d" prints. */
  static int32_t envWord() { return static_cast<int32_t>(reinterpret_cast<intptr_t>(&env())); }

  testkit::TempDir dir;
  std::string file = dir.file("rtrdb.db");
};

}  // namespace request_test
