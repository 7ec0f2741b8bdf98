/*
** The database agent and the database publisher (see database_agent.h).
*/
#include "database_agent.h"

#include <memory>

#include "database_client.h"
#include "node.h"
#include "platform_services.h"

namespace host {
namespace {

// A count of 0 selects every signal.
const SIGSELECT kAnySignal[] = {0};

void trace_unexpected(const char *object, SIGNAL *&sig) {
  Node *node = Node::current();
  if (node == nullptr) return;
  PROCESS from = sender(&sig);
  // Names the sender by its process name, together with the signal number.
  platform_trace(*node, 1, object,
                 "Unexpected signal " + std::to_string(sig->sig_no) + " received from " +
                     node->kernel().process_name(from));
}

/* "Osa_dbAgent_proc": answers every VS_DBAGENT_REQ with the table. The
** module's allocation functions are not needed: the library keeps its
** state on the host heap and frees it itself. */
void database_agent() {
  for (;;) {
    SIGNAL *sig = receive(kAnySignal);
    if (sig->sig_no != VS_DBAGENT_REQ) {
      trace_unexpected("Osa_dbAgent_proc", sig);
    } else if (sig_view<VsDbAgentReq>(sig) == nullptr) {
      if (Node *node = Node::current())
        platform_trace(*node, 1, "Osa_dbAgent_proc",
                       "VS_DBAGENT_REQ of " + std::to_string(sigsize(&sig)) + " bytes, expected " +
                           std::to_string(sizeof(VsDbAgentReq)) + ": not answered");
    } else {
      auto *rsp = reinterpret_cast<VsDbAgentRsp *>(alloc(sizeof(VsDbAgentRsp), VS_DBAGENT_RSP));
      // api returns one static table, so every requester gets the same function addresses.
      rsp->api = DatabaseService::api();
      SIGNAL *answer = reinterpret_cast<SIGNAL *>(rsp);
      send(&answer, sender(&sig));
    }
    free_buf(&sig);
  }
}

void database_publisher(bool publish_now) {
  if (publish_now) ns_publish(kDatabaseService);
  for (;;) {
    SIGNAL *sig = receive(kAnySignal);
    // Answers to the publisher's own publish calls are dropped silently; only signals that
    // serve_publication_request does not take are traced.
    if (!serve_publication_request(sig, kDatabaseService) && sig->sig_no != NS_PUBLISH_RSP)
      trace_unexpected("Vs_database", sig);
    free_buf(&sig);
  }
}

}  // namespace

PROCESS start_database_publisher(Node &node, const std::string &process_name, bool publish_now) {
  return node.start_platform_process(process_name, [publish_now] { database_publisher(publish_now); }, 4);
}

void set_publication(Node &node, PROCESS publisher, bool publish) {
  Kernel &k = node.kernel();
  // Outside a process of this node nothing can be received, so the request is injected and the
  // call returns without waiting.
  if (current_kernel() != &k) {
    auto *req = reinterpret_cast<HostPublication *>(k.alloc_unowned(sizeof(HostPublication), HOST_PUBLICATION_REQ));
    req->publish = publish ? 1 : 0;
    k.inject(reinterpret_cast<SIGNAL *>(req), 0, publisher);
    return;
  }
  auto *req = reinterpret_cast<HostPublication *>(alloc(sizeof(HostPublication), HOST_PUBLICATION_REQ));
  req->publish = publish ? 1 : 0;
  SIGNAL *sig = reinterpret_cast<SIGNAL *>(req);
  send(&sig, publisher);
  static const SIGSELECT answer_sel[] = {1, HOST_PUBLICATION_RSP};
  // Only the answer is selected, so other signals stay queued; the answer itself is simply freed.
  SIGNAL *rsp = receive_w_tmo(10000, answer_sel); /* a dead publisher never answers */
  if (rsp != nullptr) free_buf(&rsp);
}

void start_database_services(Node &node) {
  node.add_service(std::make_unique<DatabaseService>(node));
  // The agent runs only when db.agent is set, but a publisher is always started, publishing only
  // when db.publish allows it.
  if (node.setting_flag("db.agent")) node.start_platform_process("Osa_dbAgent_proc", database_agent, 4);
  std::string publisher = node.setting("db.publisher");
  start_database_publisher(node, publisher.empty() ? kDefaultDatabasePublisher : publisher,
                           node.setting_flag("db.publish"));
}

}  // namespace host
