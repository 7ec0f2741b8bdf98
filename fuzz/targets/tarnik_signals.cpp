/*
** Fuzz target: the Tarnik module on a node with its five peers. Records go,
** by their number, to the start supervision (the start handshake's answers
** and the peer's attach signal), the text command process, the service
** layer, the console process, or else to the application's main process
** (orders, text and pair answers, the application start answers). A start
** refusal or a lost start peer ends the module, as it should: it is loaded
** again for the next input.
*/
#include <map>

#include "app_processes.h"
#include "harness.h"
#include "service_layer.h"
#include "tarnik_names.h"
#include "tarnik_peers.h"
#include "tarnik_protocol.h"

namespace {

using fuzz::Bytes;

const std::map<SIGSELECT, const char *> kReceivers = {
    {LM_START_CFM, TARNIK_SERVER_PROC},      {LM_START_REJ, TARNIK_SERVER_PROC},
    {OS_ATTACH_SIG, TARNIK_SERVER_PROC},     {LM_TEXT_CMD_REQ, TARNIK_TEXT_CMD_PROC},
    {TARNIK_SERVICE_REQ, TARNIK_SERVICE_PROC}, {TARNIK_CONSOLE_IND, TARNIK_CONSOLE_PROC},
    {LM_ORDER1_SIG, TARNIK_MAIN_PROC},       {LM_ORDER2_SIG, TARNIK_MAIN_PROC},
    {LM_TEXT_CMD_RSP, TARNIK_MAIN_PROC},     {LM_TEXT_EXEC_CFM, TARNIK_MAIN_PROC},
    {LM_TEXT_EXEC_REJ, TARNIK_MAIN_PROC},    {LM_PAIR_CFM, TARNIK_MAIN_PROC},
    {LM_PAIR_REJ, TARNIK_MAIN_PROC},         {APP_START_CFM, TARNIK_MAIN_PROC},
    {APP_START_REJ, TARNIK_MAIN_PROC},       {LM_START_IND, TARNIK_MAIN_PROC}};

struct TarnikWorld {
  fuzz::World world;
  std::vector<std::unique_ptr<host::ScriptedPeer>> peers = host::start_tarnik_peers(world.node());
  PROCESS block = 0;

  bool module_alive() { return block != 0 && !world.node().kernel().processes_of(block).empty(); }
  void load() {
    block = world.node().load("tarnik");
    world.settle(100);
  }
};

TarnikWorld &tarnik() {
  static TarnikWorld *w = [] {
    auto *made = new TarnikWorld();
    made->load();
    return made;
  }();
  return *w;
}

std::vector<Bytes> seeds() {
  using fuzz::join_records;
  using fuzz::signal_bytes;
  std::string param = std::string("TARNIK_LEVEL") + std::string(64 - 12, '\0');
  return {
      join_records({signal_bytes(LM_START_CFM)}),
      join_records({signal_bytes(LM_START_REJ, {3})}),
      join_records({signal_bytes(LM_TEXT_CMD_REQ, {}, std::string("tnkorder1") + '\0')}),
      join_records({signal_bytes(LM_TEXT_CMD_REQ, {}, std::string("tnktext hello") + '\0')}),
      join_records({signal_bytes(TARNIK_SERVICE_REQ, {TARNIK_SERVICE_READ_PARAMETER}, param)}),
      join_records({signal_bytes(TARNIK_CONSOLE_IND, {}, std::string("a line\n") + '\0')}),
      join_records({signal_bytes(LM_ORDER1_SIG), signal_bytes(LM_ORDER2_SIG), signal_bytes(LM_TEXT_EXEC_CFM),
                    signal_bytes(LM_TEXT_EXEC_REJ, {2}), signal_bytes(LM_PAIR_CFM), signal_bytes(LM_PAIR_REJ, {1}),
                    signal_bytes(APP_START_CFM), signal_bytes(APP_START_REJ, {1})}),
  };
}

void run(const uint8_t *data, size_t size) {
  TarnikWorld &t = tarnik();
  fuzz::World &w = t.world;
  if (!t.module_alive()) t.load();
  for (const Bytes &record : fuzz::split_records(data, size)) {
    if (!t.module_alive()) break;
    auto receiver = kReceivers.find(fuzz::number_of(record));
    PROCESS to = w.find(receiver != kReceivers.end() ? receiver->second : TARNIK_MAIN_PROC);
    if (to == 0) to = w.find(TARNIK_MAIN_PROC);
    if (to == 0) break;
    w.deliver(record, to);
    w.settle();
  }
}

}  // namespace

const fuzz::Target &fuzz::target() {
  static const Target t{"tarnik_signals",
                        [] {
                          std::vector<SIGSELECT> all;
                          for (const auto &[number, receiver] : kReceivers) all.push_back(number);
                          all.push_back(TARNIK_SERVICE_READ_PARAMETER);
                          return all;
                        }(),
                        seeds, run};
  return t;
}
