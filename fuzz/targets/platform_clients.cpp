/*
** Fuzz target: what the platform clients and the platform services of a
** node read from other processes. Records go, by their number, to the
** Vesmar module's database-name process (the name server's publications and
** subscription answers) and interface-support registry, to the node's
** process-variable server and name server; a database agent reply goes to
** a process that fetches the function table as a module's start hook does.
*/
#include <cstring>
#include <map>

#include "database_api.h"
#include "harness.h"
#include "platform_services.h"
#include "procvar_protocol.h"
#include "virta_dbagent.h"
#include "vs_procvar.h"

namespace {

using fuzz::Bytes;
using host::HOST_PUBLICATION_REQ;
using host::NS_PUBLISH_REQ;
using host::NS_PUBLISHED_IND;
using host::NS_SUBSCRIBE_CFM;
using host::NS_SUBSCRIBE_REQ;
using host::NS_SUBSCRIBE_SIG_REQ;
using host::NS_UNPUBLISH_REQ;
using host::NS_UNPUBLISHED_IND;

const std::map<SIGSELECT, const char *> kReceivers = {
    {NS_PUBLISHED_IND, "VsDb_name_proc"},       {NS_UNPUBLISHED_IND, "VsDb_name_proc"},
    {NS_SUBSCRIBE_CFM, "VsDb_name_proc"},       {VS_IFSUPPORT_REQ, "Vs_IfSupport_proc"},
    {VS_IFSUPPORT_DEAD_IND, "Vs_IfSupport_proc"}, {VS_PROCVAR_REGISTER_REQ, "Vs_procVar_proc"},
    {VS_PROCVAR_REGISTER2_REQ, "Vs_procVar_proc"}, {VS_PROCVAR_GET_REQ, "Vs_procVar_proc"},
    {VS_PROCVAR_SET_REQ, "Vs_procVar_proc"},    {NS_PUBLISH_REQ, "ose_ns"},
    {NS_UNPUBLISH_REQ, "ose_ns"},               {NS_SUBSCRIBE_REQ, "ose_ns"},
    {NS_SUBSCRIBE_SIG_REQ, "ose_ns"},           {HOST_PUBLICATION_REQ, "ose_ns"}};

/* Addresses in a process-variable registration are trusted on one
** processor (the registering module's own variable); the fuzzer's words
** there are replaced by a variable of this program. */
OSADDRESS fuzzVariable = 0;

Bytes with_own_variable(Bytes record) {
  SIGSELECT number = fuzz::number_of(record);
  size_t at = number == VS_PROCVAR_REGISTER_REQ    ? offsetof(VsProcVarRegisterReq, variable)
              : number == VS_PROCVAR_REGISTER2_REQ ? offsetof(VsProcVarRegister2Req, variable)
                                                   : 0;
  if (at != 0 && record.size() >= at + sizeof(void *)) {
    OSADDRESS *address = &fuzzVariable;
    memcpy(record.data() + at, &address, sizeof address);
  }
  return record;
}

std::string names(const std::string &service, const std::string &publisher) {
  return service + std::string(1, '\0') + publisher + std::string(1, '\0');
}

std::vector<Bytes> seeds() {
  using fuzz::join_records;
  using fuzz::signal_bytes;
  std::vector<Bytes> seeds;
  const std::string db = "Vs_rtrdb_supervisor";
  const uint32_t offset = static_cast<uint32_t>(db.size() + 1);
  seeds.push_back(join_records({signal_bytes(NS_SUBSCRIBE_CFM, {0, 0, 0})}));
  seeds.push_back(join_records({signal_bytes(NS_PUBLISHED_IND, {0, offset, 0}, names(db, "Osa_dbAgent_proc"))}));
  seeds.push_back(join_records({signal_bytes(NS_UNPUBLISHED_IND, {0, offset, 0}, names(db, "Osa_dbAgent_proc"))}));
  seeds.push_back(join_records({signal_bytes(NS_PUBLISHED_IND, {0, 0xFFFF, 0}, "x")}));
  /* reference (address wide), pid, status, name */
  Bytes ifReq = signal_bytes(VS_IFSUPPORT_REQ, {0, 0, 0, 0}, std::string("Fuzz_interface") + '\0');
  seeds.push_back(join_records({ifReq, signal_bytes(VS_IFSUPPORT_DEAD_IND)}));
  seeds.push_back(join_records({signal_bytes(VS_PROCVAR_SET_REQ, {7, 9}), signal_bytes(VS_PROCVAR_GET_REQ, {7})}));
  seeds.push_back(join_records({signal_bytes(VS_PROCVAR_REGISTER_REQ, {0, 0, 0, 0, 0, 0, 0})}));
  seeds.push_back(join_records({signal_bytes(NS_PUBLISH_REQ, {}, std::string("Fuzz_service") + '\0'),
                                signal_bytes(NS_SUBSCRIBE_REQ, {0}, std::string("Fuzz_service") + '\0'),
                                signal_bytes(NS_UNPUBLISH_REQ, {}, std::string("Fuzz_service") + '\0')}));
  seeds.push_back(join_records({signal_bytes(NS_SUBSCRIBE_SIG_REQ, {0x5000, 0}, std::string("Fuzz_service") + '\0')}));
  seeds.push_back(join_records({signal_bytes(VS_DBAGENT_RSP, std::vector<uint32_t>(2 * 107, 0))}));
  seeds.push_back(join_records({signal_bytes(VS_DBAGENT_RSP, {1, 2})}));
  return seeds;
}

fuzz::World &world() {
  static fuzz::World *w = [] {
    auto *made = new fuzz::World();
    made->node().set_setting("db.default", made->dir().file("rtrdb.db"));
    made->node().load("vesmar");
    made->settle(1000);
    return made;
  }();
  return *w;
}

/* A process fetches the function table as a start hook does; the record
** reaches it before the agent's own answer, so it is the answer it reads. */
void fetch_with_reply(fuzz::World &w, const Bytes &record) {
  PROCESS fetcher = w.node().start_platform_process("fuzz_fetcher", [] { VirtaDbAgent_fetchApi(); }, 20);
  w.deliver(record, fetcher);
  w.settle();
  virtaDbApi = {}; /* the table came from the fuzzer: never called */
}

void run(const uint8_t *data, size_t size) {
  fuzz::World &w = world();
  for (const Bytes &record : fuzz::split_records(data, size)) {
    SIGSELECT number = fuzz::number_of(record);
    if (number == VS_DBAGENT_RSP) {
      fetch_with_reply(w, record);
      continue;
    }
    auto receiver = kReceivers.find(number);
    w.deliver(with_own_variable(record), w.find(receiver != kReceivers.end() ? receiver->second : "VsDb_name_proc"));
    w.settle();
  }
  for (const char *name : {"VsDb_name_proc", "Vs_IfSupport_proc", "Vs_procVar_proc", "ose_ns"}) w.expect_alive(name);
}

}  // namespace

const fuzz::Target &fuzz::target() {
  static const Target t{"platform_clients",
                        [] {
                          std::vector<SIGSELECT> all{VS_DBAGENT_RSP};
                          for (const auto &[number, receiver] : kReceivers) all.push_back(number);
                          return all;
                        }(),
                        seeds, run};
  return t;
}
