/*
** The upgrade control's server (see upgrade_control.h): the
** protocol with the services, the subscriptions, the triggers sent and the
** rounds of confirmations it follows. What is done beside the databases
** as an upgrade goes on is database_upgrades.h's.
*/
#include "upgrade_control.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "database_upgrades.h"
#include "platform_services.h"
#include "service_names.h"
#include "upgrade_triggers.h"

namespace host {
namespace {

// A receive list starts with its count; a count of 0 accepts any signal.
const SIGSELECT kAnySignal[] = {0};
// Names both the trace object of every trace line of the server and the object the database
// upgrades trace under.
const char kObject[] = "Osa_upgradeControl_proc";

// Fixed-width protocol fields need not be terminated; strnlen stops at the width.
std::string field_text(const char *field, size_t width) { return std::string(field, strnlen(field, width)); }

/* Copies at most width - 1 characters and terminates. */
void set_field(char *field, size_t width, const std::string &text) {
  // Needs a width of at least 1; longer text is cut, e.g. width 4 and "ABCDE" give "ABC".
  size_t n = std::min(text.size(), width - 1);
  memcpy(field, text.data(), n);
  field[n] = '\0';
}

template <class Layout>
Layout *new_signal(SIGSELECT number, size_t size = sizeof(Layout)) {
  return reinterpret_cast<Layout *>(alloc(static_cast<OSBUFSIZE>(size), number));
}

template <class Layout>
void send_to(Layout *layout, PROCESS to) {
  // After send the buffer is the receiver's, so a layout must not be touched once passed here.
  SIGNAL *sig = reinterpret_cast<SIGNAL *>(layout);
  send(&sig, to);
}

class Server {
 public:
  Server(Node &node, UpgradeLog &log) : node_(node), log_(log), databases_(node, log, kObject) {}

  void run() {
    // Recorded before serving, so readers of the log can find the server as soon as it runs.
    log_.set_server(current_process());
    if (node_.setting_flag("uc.publish")) ns_publish(VIRTA_UPGRADE_CONTROL_SERVER);
    for (;;) {
      // Handlers never free or keep the buffer; it is freed here after each one returns.
      SIGNAL *sig = receive(kAnySignal);
      handle(sig);
      free_buf(&sig);
    }
  }

 private:
  struct Subscription {
    UcSubscriber info;
    // The attach makes the subscriber's death arrive as OS_ATTACH_SIG with the subscriber as
    // sender.
    OSATTREF supervision;
  };

  /* The confirmations still awaited of the last trigger sent whose round
  ** is followed (CONVERT, CONFIRMED). */
  struct Round {
    std::string trigger;                     /* as a confirmation carries it */
    TriggerRound kind;
    std::map<PROCESS, std::string> awaiting; /* subscriber: its service (client name) */
    std::set<std::string> services;          /* that got it */
    std::set<std::string> failed;            /* a subscriber of the service did not confirm 0 */
    DatabaseUse use;                         /* which services used each database meanwhile */
  };

  Node &node_;
  UpgradeLog &log_;
  DatabaseUpgrades databases_;
  // Only one round is followed: a new one replaces an unfinished one without closing it.
  std::optional<Round> round_;
  std::vector<Subscription> subscriptions_;
  std::vector<PROCESS> watchers_;
  // Version agreed in initiate per client; subscribe and confirmed take 2 for a client absent
  // here.
  std::map<PROCESS, uint32_t> negotiated_;
  void trace(uint32_t group, const std::string &text) { platform_trace(node_, group, kObject, text); }

  void trace_short(SIGNAL *&sig) {
    trace(1, "signal 0x" + to_hex(sig->sig_no) + " of " + std::to_string(sigsize(&sig)) + " bytes from " +
                 node_.kernel().process_name(sender(&sig)) + " is too short: ignored");
  }

  static std::string to_hex(uint32_t n) {
    char text[16];
    snprintf(text, sizeof text, "%x", n);
    return text;
  }

  void handle(SIGNAL *&sig) {
    switch (sig->sig_no) {
      case OSA_UCI_INITIATE_SERVICE_REQ: initiate(sig); break;
      case OSA_UCI_SUBSCRIBE_REQ: subscribe(sig, false); break;
      case OSA_UPI_UCI_SUBSCRIBE_REQ: subscribe(sig, true); break;
      case OSA_UCI_TRIGGER_CFM: confirmed(sig); break;
      case OSA_UPI_UCI_TRIGGER_CFM: confirmed_v1(sig); break;
      case OSA_UCI_PROGRESS_IND: progress(sig); break;
      // Traced only; the asker gets no answer.
      case OSA_UCI_GET_UPGRADE_STATUS_REQ: trace(1, "upgrade status requests (version 3) are not served"); break;
      case UC_WATCH_REQ: watch(sig); break;
      case UC_SEND_TRIGGER_REQ: send_trigger(sig); break;
      case OS_ATTACH_SIG: subscriber_died(sender(&sig)); break;
      case NS_PUBLISH_RSP: break;
      default:
        if (!serve_publication_request(sig, VIRTA_UPGRADE_CONTROL_SERVER))
          trace(1, "Unexpected signal " + std::to_string(sig->sig_no) + " received from " +
                       node_.kernel().process_name(sender(&sig)));
    }
  }

  /* The highest version that both sides speak, or a refusal naming the
  ** server's highest. */
  void initiate(SIGNAL *&sig) {
    auto *req = sig_view<OsaUciInitiateServiceReq>(sig);
    if (req == nullptr) return trace_short(sig);
    PROCESS client = sender(&sig);
    std::vector<int64_t> spoken = node_.setting_numbers("uc.versions");
    // An empty uc.versions gives highest 0 and refuses every initiation. Example: spoken {1,2,3},
    // offered {4,2,3} selects 3; offered 0 entries never beat selected.
    auto highest = static_cast<uint32_t>(spoken.empty() ? 0 : *std::max_element(spoken.begin(), spoken.end()));
    uint32_t selected = 0;
    if (!node_.setting_flag("uc.reject"))
      for (uint32_t offered : req->protocolVersion)
        if (offered > selected && std::count(spoken.begin(), spoken.end(), offered)) selected = offered;
    if (selected == 0) {
      // The refusal reuses the confirmation's layout under the rejection number.
      auto *rej = new_signal<OsaUciInitiateServiceCfm>(OSA_UCI_INITIATE_SERVICE_REJ);
      rej->protocolVersion = highest;
      trace(4, "initiation by " + node_.kernel().process_name(client) + " rejected");
      return send_to(rej, client);
    }
    negotiated_[client] = selected;
    auto *cfm = new_signal<OsaUciInitiateServiceCfm>(OSA_UCI_INITIATE_SERVICE_CFM);
    cfm->protocolVersion = selected;
    send_to(cfm, client);
  }

  void subscribe(SIGNAL *&sig, bool version1) {
    auto *req = sig_view<OsaUciSubscribeReq>(sig);
    if (req == nullptr) return trace_short(sig);
    PROCESS client = sender(&sig);
    UcSubscriber info{client, field_text(req->clientName, UCI_NAME_LENGTH),
                      field_text(req->lmIdentity, UCI_IDENTITY_LENGTH), 1};
    // A version-1 subscription always stays at 1.
    if (!version1) info.version = negotiated_.count(client) ? negotiated_[client] : 2;
    auto result = static_cast<uint16_t>(node_.setting_number("uc.subscribe_result"));
    auto *cfm = new_signal<OsaUpiUciSubscribeCfm>(OSA_UPI_UCI_SUBSCRIBE_CFM);
    set_field(cfm->clientName, UCI_NAME_LENGTH, info.client);
    cfm->result = result;
    // The confirmation is sent with the version-1 layout for both kinds of request, and also when
    // the result refuses the subscription, which is then not recorded.
    send_to(cfm, client);
    if (result != 0) return;
    auto known = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                              [&](const Subscription &s) { return s.info.pid == client; });
    if (known != subscriptions_.end()) {
      // A re-subscription of the same process replaces its data and keeps its one attach.
      known->info = info;
    } else {
      subscriptions_.push_back(Subscription{info, attach(nullptr, client)});
    }
    log_.add_subscriber(info);
    // Watchers hear of re-subscriptions too.
    for (PROCESS w : watchers_) tell_subscriber(w, info);
  }

  void subscriber_died(PROCESS pid) {
    if (round_) {
      auto awaited = round_->awaiting.find(pid);
      if (awaited != round_->awaiting.end()) {
        // Dying before confirming counts as failure for the subscriber's whole service; when it
        // was the last awaited, the round closes now.
        round_->failed.insert(awaited->second);
        round_->awaiting.erase(awaited);
        if (round_->awaiting.empty()) close_round();
      }
    }
    negotiated_.erase(pid);
    subscriptions_.erase(std::remove_if(subscriptions_.begin(), subscriptions_.end(),
                                        [&](const Subscription &s) { return s.info.pid == pid; }),
                         subscriptions_.end());
    log_.remove_subscriber(pid);
    // The only attach made here is a subscriber's, so a watcher is only dropped here if it also
    // subscribed.
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), pid), watchers_.end());
  }

  std::string client_name_of(PROCESS pid) {
    for (const Subscription &s : subscriptions_)
      if (s.info.pid == pid) return s.info.client;
    // Empty for a process that never subscribed; its confirmations then carry an empty client
    // name.
    return {};
  }

  void confirmed(SIGNAL *&sig) {
    auto *cfm = sig_view<OsaUciTriggerCfm>(sig);
    if (cfm == nullptr) return trace_short(sig);
    PROCESS client = sender(&sig);
    note_confirmation(UcConfirmation{client, client_name_of(client), field_text(cfm->triggerName, UCI_NAME_LENGTH),
                          cfm->result, field_text(cfm->text, UCI_TEXT_LENGTH),
                          negotiated_.count(client) ? negotiated_[client] : 2});
  }

  void confirmed_v1(SIGNAL *&sig) {
    auto *cfm = sig_view<OsaUpiUciTriggerCfm>(sig);
    if (cfm == nullptr) return trace_short(sig);
    // The version-1 confirmation names its client itself and carries no reason.
    note_confirmation(UcConfirmation{sender(&sig), field_text(cfm->clientName, UCI_NAME_LENGTH),
                          field_text(cfm->triggerName, UCI_NAME_LENGTH), cfm->result, "", 1});
  }

  void note_confirmation(const UcConfirmation &c) {
    trace(4, "trigger " + c.trigger + " confirmed by " + c.client + " with result " + std::to_string(c.result) +
                 (c.reason.empty() ? "" : ": " + c.reason));
    follow_round(c); /* before the watchers hear of it: the records are then up to date for them */
    log_.add_confirmation(c);
    // Each watcher gets a buffer of its own, since a sent buffer cannot be reused.
    for (PROCESS w : watchers_) {
      auto *ind = new_signal<UcConfirmationInd>(UC_CONFIRMATION_IND);
      ind->result = c.result;
      ind->protocolVersion = c.version;
      ind->pid = c.pid;
      set_field(ind->clientName, UCI_NAME_LENGTH, c.client);
      set_field(ind->triggerName, UCI_NAME_LENGTH, c.trigger);
      set_field(ind->reason, UCI_TEXT_LENGTH, c.reason);
      send_to(ind, w);
    }
  }

  void progress(SIGNAL *&sig) {
    auto *ind = sig_view<OsaUciProgressInd>(sig);
    if (ind == nullptr) return trace_short(sig);
    trace(4, "progress of " + field_text(ind->triggerName, UCI_NAME_LENGTH) + ": " +
                 field_text(ind->text, UCI_TEXT_LENGTH));
  }

  void tell_subscriber(PROCESS watcher, const UcSubscriber &s) {
    auto *ind = new_signal<UcSubscriberInd>(UC_SUBSCRIBER_IND);
    ind->protocolVersion = s.version;
    ind->pid = s.pid;
    set_field(ind->clientName, UCI_NAME_LENGTH, s.client);
    set_field(ind->lmIdentity, UCI_IDENTITY_LENGTH, s.identity);
    send_to(ind, watcher);
  }

  void watch(SIGNAL *&sig) {
    PROCESS watcher = sender(&sig);
    // A watcher is listed once and gets every current subscriber at once; later ones reach it from
    // subscribe.
    if (std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end()) watchers_.push_back(watcher);
    for (const Subscription &s : subscriptions_) tell_subscriber(watcher, s.info);
  }

  /* A service (all its subscribers that got the last CONVERT) that
  ** confirmed it with 0 is recorded as converted in the upgrade of each
  ** database it used; a CONFIRMED confirmed so by everyone who got it ends
  ** the upgrade. */
  void follow_round(const UcConfirmation &c) {
    // Confirmations of other triggers, from subscribers that did not get this one, or a second one
    // from the same subscriber, change nothing.
    if (!round_ || c.trigger != round_->trigger) return;
    auto awaited = round_->awaiting.find(c.pid);
    if (awaited == round_->awaiting.end()) return;
    // One subscriber's result other than UCI_TRIGGER_DONE marks its whole service failed, even if
    // others of that service confirm it.
    if (c.result != UCI_TRIGGER_DONE) round_->failed.insert(awaited->second);
    round_->awaiting.erase(awaited);
    if (round_->awaiting.empty()) close_round();
  }

  void close_round() {
    // Example: A and B got a CONVERT and B failed; then the services that got it and the failed
    // set {B} go to record_converted. A CONFIRMED with any failure ends no upgrade.
    if (round_->kind == TriggerRound::Converts)
      databases_.record_converted(without(round_->services, round_->failed), round_->failed, round_->use);
    else if (round_->failed.empty())
      databases_.record_ended();
    // Reset after recording, so later confirmations of the trigger are ignored.
    round_.reset();
  }

  /* A trigger sent to these subscribers: the confirmations of one whose
  ** round is followed are. use: the databases' connections as it went out. */
  void begin_round(const std::string &trigger, const std::map<PROCESS, std::string> &to, DatabaseUse use) {
    const TriggerInfo *info = trigger_info(trigger);
    // When nothing was sent, or the trigger has no round, round_ stays as it was.
    if (to.empty() || info == nullptr || info->round == TriggerRound::None) return;
    use.sent_to(to);
    // Cut to the length a confirmation's triggerName can carry, so follow_round's comparison
    // matches.
    Round round{trigger.substr(0, UCI_NAME_LENGTH - 1), info->round, to, {}, {}, std::move(use)};
    for (const auto &[pid, client] : to) round.services.insert(client);
    round_ = std::move(round);
  }

  /* The services of this run: every subscriber's. A trigger that changes
  ** tables reaches them one after the other, so the upgrade it begins is
  ** theirs, whichever of them the first send addresses. */
  std::set<std::string> run_services() const {
    std::set<std::string> services;
    for (const Subscription &s : subscriptions_) services.insert(s.info.client);
    return services;
  }

  static bool addressed(const Subscription &s, const std::string &client) {
    // An empty client name addresses every subscriber.
    return client.empty() || s.info.client == client;
  }

  void send_trigger(SIGNAL *&sig) {
    auto *req = sig_view<UcSendTriggerReq>(sig);
    PROCESS asker = sender(&sig);
    uint32_t sent = 0;
    if (req == nullptr) {
      trace_short(sig);
    } else {
      std::string client = field_text(req->clientName, UCI_NAME_LENGTH);
      size_t at = offsetof(UcSendTriggerReq, triggerName);
      // The trigger name is read from its offset to the buffer's end, so an unterminated name
      // stops at the signal's size.
      std::string trigger = field_text(reinterpret_cast<const char *>(req) + at, sigsize(&sig) - at);
      bool reaches_anyone = std::any_of(subscriptions_.begin(), subscriptions_.end(),
                                        [&](const Subscription &s) { return addressed(s, client); });
      // The keep covers the services of every subscriber, not only the addressed ones; it is
      // skipped when nobody is addressed or the trigger changes no tables. When it fails nothing
      // is sent, sent stays 0 and begin_round gets an empty map.
      bool kept = !reaches_anyone || !changes_tables(trigger) || databases_.keep_every_database(run_services());
      if (!kept) trace(1, "trigger " + trigger + " not sent: a database could not be kept");
      // Taken before any trigger goes out, as the round's record of connections open then.
      DatabaseUse connections(node_);
      std::map<PROCESS, std::string> sent_to;
      for (const Subscription &s : subscriptions_) {
        if (!kept || !addressed(s, client)) continue;
        // At least the fixed layout, more for a long name: the name and its terminator follow
        // triggerName's offset.
        size_t size = std::max(sizeof(OsaUpiUciTriggerInd), offsetof(OsaUpiUciTriggerInd, triggerName) + trigger.size() + 1);
        auto *ind = new_signal<OsaUpiUciTriggerInd>(OSA_UPI_UCI_TRIGGER_IND, size);
        set_field(ind->clientName, UCI_NAME_LENGTH, s.info.client);
        memcpy(reinterpret_cast<char *>(ind) + offsetof(OsaUpiUciTriggerInd, triggerName), trigger.c_str(),
               trigger.size() + 1);
        trace(4, "trigger " + trigger + " sent to " + s.info.client);
        send_to(ind, s.info.pid);
        sent_to[s.info.pid] = s.info.client;
        sent++;
      }
      begin_round(trigger, sent_to, std::move(connections));
    }
    // The asker is always answered, with 0 for a short request or a trigger not kept.
    auto *rsp = new_signal<UcSendTriggerRsp>(UC_SEND_TRIGGER_RSP);
    rsp->sent = sent;
    send_to(rsp, asker);
  }
};

}  // namespace

void start_upgrade_control(Node &node) {
  // The node owns the log; the process keeps a plain pointer to it, and the Server lives on that
  // process's stack at priority 4.
  auto service = std::make_unique<UpgradeLog>();
  UpgradeLog *log = service.get();
  node.add_service(std::move(service));
  node.start_platform_process(OSA_UPGRADE_CONTROL_PROC, [&node, log] { Server(node, *log).run(); }, 4);
}

std::optional<uint32_t> uc_send_trigger(PROCESS server, const std::string &client, const std::string &trigger,
                                        OSTIME answer_ms) {
  // Example: "CONVERT" needs 8 bytes, more than triggerName's 4, so the buffer grows to the offset
  // plus 8.
  size_t size = std::max(sizeof(UcSendTriggerReq), offsetof(UcSendTriggerReq, triggerName) + trigger.size() + 1);
  auto *req = new_signal<UcSendTriggerReq>(UC_SEND_TRIGGER_REQ, size);
  set_field(req->clientName, UCI_NAME_LENGTH, client);
  memcpy(reinterpret_cast<char *>(req) + offsetof(UcSendTriggerReq, triggerName), trigger.c_str(), trigger.size() + 1);
  send_to(req, server);
  static const SIGSELECT answer_sel[] = {1, UC_SEND_TRIGGER_RSP};
  // Waits on the caller's own queue for the answer only; other signals stay queued.
  SIGNAL *rsp = receive_w_tmo(answer_ms, answer_sel);
  if (rsp == nullptr) return std::nullopt;
  auto *view = sig_view<UcSendTriggerRsp>(rsp);
  // An answer too short to read counts as 0 sent.
  uint32_t sent = view ? view->sent : 0;
  free_buf(&rsp);
  return sent;
}

void uc_watch(PROCESS server) {
  // A bare signal number; no answer comes, only the indications that follow.
  SIGNAL *req = alloc(sizeof(SIGSELECT), UC_WATCH_REQ);
  send(&req, server);
}

}  // namespace host
