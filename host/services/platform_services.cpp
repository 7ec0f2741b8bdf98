/*
** The base platform of every node (see platform_services.h).
*/
#include "platform_services.h"

#include <array>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "database_agent.h"
#include "file_system_server.h"
#include "host_kernel.h"
#include "node.h"
#include "procvar_protocol.h"
#include "runtime_services.h"
#include "trace_store.h"
#include "upgrade_control.h"

namespace host {
namespace {

// A selector whose count word is 0: receive takes whatever signal comes first.
const SIGSELECT kAnySignal[] = {0};

// Reads a NUL-terminated text that starts at the offset but never reads past the buffer's size. An
// offset at or past the end gives an empty text, and a text with no NUL stops at the buffer's end:
// with size 10 and offset 4, at most 6 characters are read.
std::string bounded_text(SIGNAL *sig, size_t offset) {
  OSBUFSIZE size = sigsize(&sig);
  if (offset >= size) return {};
  const char *p = reinterpret_cast<const char *>(sig) + offset;
  return std::string(p, strnlen(p, size - offset));
}

/* ---- the name server "ose_ns" ---- */

struct Publication {
  std::string service;
  PROCESS publisher;
  // The attach reference taken when the publication is accepted. A withdrawal detaches it, and
  // when the publisher dies its OS_ATTACH_SIG comes back to the server.
  OSATTREF supervision;
};

struct Subscription {
  std::string service;
  PROCESS subscriber;
  // A non-zero number is sent as published, and the number plus NS_SIG_WITHDRAWN_OFFSET is sent as
  // withdrawn.
  SIGSELECT indication; /* 0: the NS_PUBLISHED_IND/NS_UNPUBLISHED_IND pair */
};

// One process owns both lists, so no locking is needed. Each publication or subscription change
// walks the other list and sends an indication for each name that matches.
class NameServer {
 public:
  void run() {
    for (;;) {
      SIGNAL *sig = receive(kAnySignal);
      // Unpublish requests carry the service name at +4 and subscribe requests at +8.
      switch (sig->sig_no) {
        case NS_PUBLISH_REQ: publish(sig); break;
        case NS_UNPUBLISH_REQ: withdraw(bounded_text(sig, 4), sender(&sig)); break;
        case NS_SUBSCRIBE_REQ: subscribe(sig, bounded_text(sig, 8), 0); break;
        case NS_SUBSCRIBE_SIG_REQ: subscribe_with_number(sig); break;
        // The sender of an attach signal is the process that died.
        case OS_ATTACH_SIG: publisher_died(sender(&sig)); break;
        default: break;
      }
      // The handlers answer with new buffers and only read the request, so it is freed here.
      if (sig != nullptr) free_buf(&sig);
    }
  }

 private:
  std::list<Publication> publications_;
  std::list<Subscription> subscriptions_;

  /* The node setting "ns.refuse" names a service whose publication is refused (tests). */
  void publish(SIGNAL *&req) {
    Publication pub{bounded_text(req, 4), sender(&req), 0};
    bool refused = Node::current()->setting("ns.refuse") == pub.service;
    SIGNAL *rsp = alloc(8, NS_PUBLISH_RSP);
    // Word 1 of the answer: 0 when published, 1 when refused, as ns_publish reads it.
    reinterpret_cast<uint32_t *>(rsp)[1] = refused ? 1 : 0;
    send(&rsp, pub.publisher);
    if (refused) return;
    // Only an accepted publication is supervised, so a refused publisher's death never reaches
    // publisher_died.
    pub.supervision = attach(nullptr, pub.publisher);
    publications_.push_back(pub);
    // Subscribers that are already present learn of it now. Later subscribers get it from
    // subscribe's walk over publications_.
    for (const Subscription &s : subscriptions_)
      if (s.service == pub.service) indicate(s, pub, true);
  }

  // An empty name withdraws every publication of the publisher. Otherwise every publication of
  // that name and publisher goes, duplicates included.
  void withdraw(const std::string &service, PROCESS publisher) {
    for (auto it = publications_.begin(); it != publications_.end();) {
      if (it->publisher != publisher || (!service.empty() && it->service != service)) {
        ++it;
        continue;
      }
      // Detached first, so the publisher's later death finds no attach for this publication.
      detach(&it->supervision);
      // A copy is kept because erase invalidates the iterator that the indications would read.
      Publication gone = *it;
      it = publications_.erase(it);
      for (const Subscription &s : subscriptions_)
        if (s.service == gone.service) indicate(s, gone, false);
    }
  }

  // No detach here: the attach has already fired. Every publication of the dead process is removed
  // and indicated as withdrawn.
  void publisher_died(PROCESS pid) {
    for (auto it = publications_.begin(); it != publications_.end();) {
      if (it->publisher != pid) {
        ++it;
        continue;
      }
      Publication gone = *it;
      it = publications_.erase(it);
      for (const Subscription &s : subscriptions_)
        if (s.service == gone.service) indicate(s, gone, false);
    }
  }

  // The subscription is stored before the walk over publications_, and only the pair form is
  // confirmed. For "db" the confirmation is 12 + 3 = 15 bytes, with the name at +12.
  void subscribe(SIGNAL *&req, const std::string &service, SIGSELECT indication) {
    Subscription sub{service, sender(&req), indication};
    subscriptions_.push_back(sub);
    if (indication == 0) {
      SIGNAL *cfm = alloc(static_cast<OSBUFSIZE>(12 + service.size() + 1), NS_SUBSCRIBE_CFM);
      memcpy(reinterpret_cast<char *>(cfm) + 12, service.c_str(), service.size() + 1);
      send(&cfm, sub.subscriber);
    }
    for (const Publication &p : publications_)
      if (p.service == service) indicate(sub, p, true);
  }

  /* +8 name length; +16 the name, then the 4-byte indication number. The
  ** number is in host order, so on this little-endian host its first byte
  ** does not end the name: the length does. */
  void subscribe_with_number(SIGNAL *&req) {
    OSBUFSIZE size = sigsize(&req);
    if (size < 16) return;
    uint32_t length = reinterpret_cast<uint32_t *>(req)[2];
    // Checking length against size - 16 first keeps size - 16 - length from wrapping. For size 26
    // and length 6: 6 <= 10 and 10 - 6 = 4, so the number lies at bytes 22 to 25. A malformed
    // request gets no answer.
    if (length > size - 16 || size - 16 - length < 4) return;
    const char *name = reinterpret_cast<const char *>(req) + 16;
    std::string service(name, strnlen(name, length));
    SIGSELECT indication = 0;
    memcpy(&indication, name + length, 4);
    // A number of 0 would make the subscription the pair form, which takes no number, so the
    // request is dropped.
    if (indication == 0) return;
    subscribe(req, service, indication);
  }

  void indicate(const Subscription &s, const Publication &p, bool published) {
    if (s.indication != 0) {
      // send_w_s makes the publisher the sender, so the subscriber can address it directly.
      SIGNAL *ind = alloc(4, published ? s.indication : s.indication + NS_SIG_WITHDRAWN_OFFSET);
      send_w_s(&ind, p.publisher, s.subscriber);
      return;
    }
    // The publisher's name comes from its PCB, which is a buffer that must be freed. A missing PCB
    // gives an empty name.
    OS_PCB *pcb = get_pcb(p.publisher);
    std::string publisher = pcb ? pcb->name : "";
    if (pcb != nullptr) free_buf(reinterpret_cast<SIGNAL **>(&pcb));
    // The names block holds the service and then the publisher, and offset is where the
    // publisher's name starts. For "db" and "srv": offset 3, size 16 + 3 + 4 = 23.
    uint32_t offset = static_cast<uint32_t>(p.service.size() + 1);
    auto size = static_cast<OSBUFSIZE>(16 + offset + publisher.size() + 1);
    SIGNAL *ind = alloc(size, published ? NS_PUBLISHED_IND : NS_UNPUBLISHED_IND);
    auto *view = reinterpret_cast<NsPublicationInd *>(ind);
    view->offset = offset;
    memcpy(view->names, p.service.c_str(), offset);
    memcpy(view->names + offset, publisher.c_str(), publisher.size() + 1);
    send(&ind, s.subscriber);
  }
};

/* ---- the process-variable server "Vs_procVar_proc" ---- */

void answer(SIGNAL *&req, SIGSELECT number, uint32_t result, uint32_t value = 0) {
  // Result 0 means done and 1 means refused or too short. Value is used only by get.
  PROCESS to = sender(&req);
  auto *rsp = alloc_as<VsProcVarRsp>(number);
  rsp->result = result;
  rsp->value = value;
  send(as_sig(&rsp), to);
}

void procvar_server() {
  Kernel *kernel = current_kernel();
  // The get and set words live only in this process, separate from the kernel's registered
  // variables.
  std::map<uint32_t, uint32_t> values; /* the get/set words */
  for (;;) {
    SIGNAL *sig = receive(kAnySignal);
    uint32_t result = 1;
    switch (sig->sig_no) {
      case VS_PROCVAR_REGISTER_REQ:
        if (auto *r = sig_view<VsProcVarRegisterReq>(sig)) {
          kernel->register_process_variable(r->pid, r->variable, r->value);
          result = 0;
        }
        answer(sig, VS_PROCVAR_REGISTER_RSP, result);
        break;
      case VS_PROCVAR_REGISTER2_REQ:
        if (auto *r = sig_view<VsProcVarRegister2Req>(sig)) {
          kernel->register_process_variable(r->pid, r->variable, r->value);
          result = 0;
        }
        // Both register forms are answered with the same response number.
        answer(sig, VS_PROCVAR_REGISTER_RSP, result);
        break;
      case VS_PROCVAR_GET_REQ:
        // count is tested before operator[] so that a get never inserts a word. An unknown
        // argument answers 1 with value 0.
        if (auto *r = sig_view<VsProcVarGetReq>(sig); r && values.count(r->argument))
          answer(sig, VS_PROCVAR_GET_RSP, 0, values[r->argument]);
        else
          answer(sig, VS_PROCVAR_GET_RSP, 1);
        break;
      case VS_PROCVAR_SET_REQ:
        if (auto *r = sig_view<VsProcVarSetReq>(sig)) {
          values[r->first] = r->second;
          result = 0;
        }
        answer(sig, VS_PROCVAR_SET_RSP, result);
        break;
      default:
        break;
    }
    free_buf(&sig);
  }
}

/* ---- the print process "Vs_printf_proc": writes the text, returns the buffer ---- */

void printf_server() {
  // Only print signals are taken; other signals stay queued for no one.
  static const SIGSELECT sel[] = {1, VS_PRINTF_SIG};
  for (;;) {
    SIGNAL *sig = receive(sel);
    std::string text = bounded_text(sig, 4);
    fputs(text.c_str(), stdout);
    fflush(stdout);
    // The same buffer goes back to the sender unchanged, as the answer.
    send(&sig, sender(&sig));
  }
}

/* ---- the trace-and-error extension "traceAndErrorInit" ---- */

class TraceExtension {
 public:
  TraceExtension(Node &node) : node_(node) {}

  // Arguments are pointer-sized words. A result of 0 means done and -1 means an unknown function
  // or a null out-pointer.
  intptr_t call(uint32_t function, const intptr_t a[6]) {
    switch (function) {
      case TE_FN_INIT:
        // Init reports 1 through its optional out-word.
        if (a[0] != 0) *reinterpret_cast<uint32_t *>(a[0]) = 1;
        return 0;
      case TE_FN_DEFINE_OBJECT:
        if (a[0] == 0) return -1;
        *reinterpret_cast<TeObject **>(a[0]) = node_.traces().new_object(a[1] ? reinterpret_cast<char *>(a[1]) : "");
        return 0;
      case TE_FN_PROCESS_OBJECT:
        if (a[0] == 0) return -1;
        *reinterpret_cast<TeObject **>(a[0]) = node_.traces().new_object(process_name());
        return 0;
      case TE_FN_FILL_HANDLE:
        if (a[0] == 0) return -1;
        // An existing handle is kept; only a null handle gets a new object named "-".
        if (*reinterpret_cast<TeObject **>(a[0]) == nullptr)
          *reinterpret_cast<TeObject **>(a[0]) = node_.traces().new_object("-");
        return 0;
      case TE_FN_RELEASE_OBJECT:
        return 0; /* objects live as long as the node: modules may still hold them */
      case TE_FN_WRITE:
        write(reinterpret_cast<const TeRecord *>(a[0]));
        return 0;
      case TE_FN_DATA_WANTED:
        // Trace data is always wanted, so callers never skip a write.
        return 1;
      case TE_FN_TEXT_BUFFER:
        // The text-buffer out-pointer is the fourth argument, not the first.
        if (a[3] == 0) return -1;
        *reinterpret_cast<char **>(a[3]) = text_buffer();
        return 0;
      default:
        return -1; /* formatting inside the extension is not offered */
    }
  }

 private:
  Node &node_;
  std::mutex mutex_;
  // One 512-byte buffer per calling process, made on its first request and kept for the node's
  // life. Calls from different processes share the map, hence the mutex.
  std::map<PROCESS, std::unique_ptr<std::array<char, 512>>> buffers_;

  static std::string process_name() {
    PROCESS me = current_process();
    return current_kernel()->process_name(me);
  }

  char *text_buffer() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto &buffer = buffers_[current_process()];
    if (!buffer) buffer = std::make_unique<std::array<char, 512>>();
    return buffer->data();
  }

  void write(const TeRecord *r) {
    if (r == nullptr) return;
    TraceRecord rec;
    rec.time_ms = node_.kernel().domain().now_ms();
    rec.group = r->group;
    rec.pid = current_process();
    rec.process = current_kernel()->process_name(rec.pid);
    rec.object = r->object ? r->object->name : "";
    // A record without a second object repeats the first.
    rec.object2 = r->object2 ? r->object2->name : rec.object;
    rec.unit = r->unit ? r->unit : "";
    rec.line = r->line;
    // Texts are cut at 512 characters, the size of a process's text buffer.
    rec.text = r->text ? std::string(r->text, strnlen(r->text, 512)) : std::string();
    node_.traces().add(std::move(rec));
  }
};

/* ---- the error-reporting extension "rsqInit": answers from node settings ---- */

intptr_t rsq_call(Node &node, uint32_t function) {
  // Function n answers with the node setting "rsq.result.n", for example "rsq.result.3" for
  // function 3.
  return static_cast<intptr_t>(node.setting_number("rsq.result." + std::to_string(function)));
}

}  // namespace

void platform_trace(Node &node, uint32_t group, const std::string &object, const std::string &text) {
  TraceRecord rec;
  rec.time_ms = node.kernel().domain().now_ms();
  rec.group = group;
  // A caller running on this node's kernel is recorded by pid and name; any other caller is
  // recorded as pid 0, "host".
  bool in_process = current_kernel() == &node.kernel();
  rec.pid = in_process ? current_process() : 0;
  rec.process = in_process ? node.kernel().process_name(rec.pid) : "host";
  rec.object = object;
  rec.object2 = object;
  rec.line = 0;
  rec.text = text;
  node.traces().add(std::move(rec));
}

namespace {

// The name sits at +4, where NameServer's bounded_text reads it; "db" gives a 7-byte request.
SIGNAL *service_request(SIGSELECT number, const std::string &service) {
  SIGNAL *req = alloc(static_cast<OSBUFSIZE>(4 + service.size() + 1), number);
  memcpy(reinterpret_cast<char *>(req) + 4, service.c_str(), service.size() + 1);
  return req;
}

}  // namespace

bool ns_publish(const std::string &service) {
  // A timeout of 0 does not wait for the name server: with none present the publication fails at
  // once.
  PROCESS ns = hunt_w_tmo("ose_ns", 0);
  if (ns == 0) return false;
  SIGNAL *req = service_request(NS_PUBLISH_REQ, service);
  send(&req, ns);
  static const SIGSELECT answer_sel[] = {1, NS_PUBLISH_RSP};
  // Blocks until the answer comes; other signals stay queued. A short answer counts as refused.
  SIGNAL *rsp = receive(answer_sel);
  bool published = sigsize(&rsp) >= 8 && reinterpret_cast<uint32_t *>(rsp)[1] == 0;
  free_buf(&rsp);
  return published;
}

// Nothing is answered. An empty name withdraws all of the caller's publications.
void ns_withdraw(const std::string &service) {
  PROCESS ns = hunt_w_tmo("ose_ns", 0);
  if (ns == 0) return;
  SIGNAL *req = service_request(NS_UNPUBLISH_REQ, service);
  send(&req, ns);
}

// Returns false for any other signal so the caller can serve it. The request is neither freed nor
// reused, so it stays the caller's.
bool serve_publication_request(SIGNAL *sig, const std::string &service) {
  if (sig->sig_no != HOST_PUBLICATION_REQ) return false;
  auto *req = sig_view<HostPublication>(sig); /* a short request changes nothing */
  if (req != nullptr && req->publish != 0) ns_publish(service);
  if (req != nullptr && req->publish == 0) ns_withdraw(service);
  auto *rsp = reinterpret_cast<HostPublication *>(alloc(sizeof(HostPublication), HOST_PUBLICATION_RSP));
  // The answer echoes the requested flag, or 0 for a request too short to read.
  rsp->publish = req != nullptr ? req->publish : 0;
  SIGNAL *answer = reinterpret_cast<SIGNAL *>(rsp);
  send(&answer, sender(&sig));
  return true;
}

void start_base_services(Node &node) {
  // The shared pointer in the lambda keeps the extension alive for as long as the kernel holds the
  // callback.
  auto trace = std::make_shared<TraceExtension>(node);
  node.kernel().add_extension("traceAndErrorInit",
                              [trace](uint32_t fn, const intptr_t args[6]) { return trace->call(fn, args); });
  // The node is captured by reference, so it must outlive its kernel's extensions.
  node.kernel().add_extension("rsqInit", [&node](uint32_t fn, const intptr_t *) { return rsq_call(node, fn); });
  node.start_platform_process("ose_ns", [] { NameServer().run(); }, 2);
  node.start_platform_process("Vs_procVar_proc", procvar_server, 2);
  node.start_platform_process("Vs_printf_proc", printf_server, 5);
  start_runtime_services(node);
  start_storage_services(node);
  start_database_services(node);
  start_upgrade_control(node);
}

}  // namespace host
