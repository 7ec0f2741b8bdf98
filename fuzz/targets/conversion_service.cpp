/*
** Fuzz target: the conversion service of the Vesmar module, as loaded on a
** node with a real SQLite database. Records go to the service process: the
** traffic application's table requests and what upgrade control sends it
** (subscription answers, triggers of any length and content, the version
** negotiation); records with a number of the upgrade-control server's
** requests go to that server instead.
*/
#include <cstring>
#include <set>

#include "harness.h"
#include "traffic_request_protocol.h"
#include "upgrade_control_signals.h"

namespace {

using fuzz::Bytes;

/* Every table request of the protocol's list. */
const std::vector<SIGSELECT> kRequests = [] {
  std::vector<SIGSELECT> numbers;
  for (const MpSwTaAueRequestName &request : MPSW_TA_AUE_REQUESTS) numbers.push_back(request.number);
  return numbers;
}();

const std::vector<SIGSELECT> kToService = {
    OSA_UPI_UCI_SUBSCRIBE_CFM,   OSA_UPI_UCI_TRIGGER_IND,      VIRTA_UCI_HUNT_SIG,
    VIRTA_UCI_SERVER_UP_IND,     VIRTA_UCI_SERVER_DOWN_IND,    VIRTA_UCI_SERVER_DOWN_IND + 1,
    VIRTA_UCI_UNPUBLISH_IND,     OSA_UCI_INITIATE_SERVICE_CFM, OSA_UCI_INITIATE_SERVICE_REJ,
    OSA_UCI_INITIATE_SERVICE_NONE};

const std::vector<SIGSELECT> kToServer = {OSA_UPI_UCI_SUBSCRIBE_REQ, OSA_UPI_UCI_TRIGGER_CFM,
                                          OSA_UCI_INITIATE_SERVICE_REQ, OSA_UCI_SUBSCRIBE_REQ,
                                          OSA_UCI_TRIGGER_CFM, OSA_UCI_PROGRESS_IND,
                                          OSA_UCI_GET_UPGRADE_STATUS_REQ};

constexpr char kService[] = "MPSWAUE_main";
constexpr char kServer[] = "Osa_upgradeControl_proc";

std::string field(const std::string &text, size_t width) {
  std::string f = text;
  f.resize(width, '\0');
  return f;
}

std::vector<Bytes> seeds() {
  using fuzz::signal_bytes;
  std::vector<Bytes> seeds;
  /* Requests with the element lists the request tests send. */
  const std::vector<std::vector<uint32_t>> lists = {
      {}, {0}, {1, 0x30000001, 4}, {2, 8, 1, 0, 8, 1, 0}, {1, 5, 9}, {0, 3}, {0x20000001, 3, 1}, {0xFFFFFFFF, 8}};
  for (SIGSELECT number : kRequests)
    for (const auto &words : lists) seeds.push_back(fuzz::join_records({signal_bytes(number, words)}));
  /* A trigger, a subscription answer and the version answers. */
  const std::string client = field("MpSwAUE", UCI_NAME_LENGTH);
  for (const char *trigger : {"INITIATED", "CONVERT", "FINISH", "COMPLETED", "NO_SUCH_TRIGGER"})
    seeds.push_back(fuzz::join_records(
        {signal_bytes(OSA_UPI_UCI_TRIGGER_IND, {}, client + field(trigger, UCI_NAME_LENGTH))}));
  seeds.push_back(fuzz::join_records({signal_bytes(OSA_UPI_UCI_SUBSCRIBE_CFM, {}, client + std::string(4, '\0'))}));
  for (SIGSELECT answer : {OSA_UCI_INITIATE_SERVICE_CFM, OSA_UCI_INITIATE_SERVICE_REJ, OSA_UCI_INITIATE_SERVICE_NONE})
    seeds.push_back(fuzz::join_records({signal_bytes(answer, {0, 2})}));
  /* The client side of the server's protocol. */
  seeds.push_back(fuzz::join_records({signal_bytes(OSA_UCI_INITIATE_SERVICE_REQ, {0, 1, 2, 3})}));
  seeds.push_back(fuzz::join_records(
      {signal_bytes(OSA_UCI_SUBSCRIBE_REQ, {}, field("Fuzz_client", UCI_NAME_LENGTH) + field("FZ1", UCI_IDENTITY_LENGTH))}));
  seeds.push_back(fuzz::join_records({signal_bytes(OSA_UCI_TRIGGER_CFM, {0}, field("CONVERT", UCI_NAME_LENGTH))}));
  seeds.push_back(
      fuzz::join_records({signal_bytes(OSA_UCI_PROGRESS_IND, {}, field("CONVERT", UCI_NAME_LENGTH) + "step")}));
  return seeds;
}

fuzz::World &world() {
  static fuzz::World *w = [] {
    host::NodeConfig config;
    auto *made = new fuzz::World(config);
    made->node().set_setting("db.default", made->dir().file("rtrdb.db"));
    made->node().load("vesmar");
    made->settle(1000);
    made->expect_alive(kService);
    return made;
  }();
  return *w;
}

void run(const uint8_t *data, size_t size) {
  fuzz::World &w = world();
  static const std::set<SIGSELECT> toServer(kToServer.begin(), kToServer.end());
  for (const Bytes &record : fuzz::split_records(data, size)) {
    const char *to = toServer.count(fuzz::number_of(record)) ? kServer : kService;
    w.deliver(record, w.find(to));
    w.settle();
  }
  w.expect_alive(kService);
  w.expect_alive(kServer);
}

}  // namespace

const fuzz::Target &fuzz::target() {
  static const Target t{"conversion_service",
                        [] {
                          std::vector<SIGSELECT> all = kRequests;
                          all.insert(all.end(), kToService.begin(), kToService.end());
                          all.insert(all.end(), kToServer.begin(), kToServer.end());
                          return all;
                        }(),
                        seeds, run};
  return t;
}
