/*
** The traffic application's stand-in (see traffic_requests.h): finds the
** published request service, sends each request, prints its response.
*/
#include "traffic_requests.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "idle_probe.h"
#include "platform_services.h"
#include "trace_store.h"

namespace host {

namespace {

constexpr SIGSELECT kPublishedSig = 0x7FF30001; /* the name server's indication of our subscription */
constexpr OSPRIORITY kStandInPriority = 20;     /* above the service: it sees each response as it is sent */
constexpr OSTIME kNameServerWait = 10000;

/* A word: a 32-bit value written signed or unsigned, in any base strtoll reads. */
std::optional<int32_t> parse_word(const std::string &text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char *end = nullptr;
  long long value = strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value < INT32_MIN || value > static_cast<long long>(UINT32_MAX))
    return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

/* A subscription for the service with our own indication number, then a
** plain one whose confirmation the name server sends after the indication
** of a publication that exists: once the confirmation is in, the
** publisher is known or there is none. */
PROCESS find_publisher() {
  PROCESS ns = hunt_w_tmo("ose_ns", kNameServerWait);
  if (ns == 0) return 0;
  std::string name = kTrafficServiceName;
  auto length = static_cast<uint32_t>(name.size() + 1);
  SIGNAL *numbered = alloc(static_cast<OSBUFSIZE>(16 + length + 4), NS_SUBSCRIBE_SIG_REQ);
  auto *bytes = reinterpret_cast<char *>(numbered);
  memset(bytes + 4, 0, 12);
  memcpy(bytes + 8, &length, 4);
  memcpy(bytes + 16, name.c_str(), length);
  memcpy(bytes + 16 + length, &kPublishedSig, 4);
  send(&numbered, ns);
  SIGNAL *plain = alloc(static_cast<OSBUFSIZE>(8 + length), NS_SUBSCRIBE_REQ);
  memset(reinterpret_cast<char *>(plain) + 4, 0, 4);
  memcpy(reinterpret_cast<char *>(plain) + 8, name.c_str(), length);
  send(&plain, ns);

  PROCESS publisher = 0;
  static const SIGSELECT sel[] = {3, kPublishedSig, NS_SUBSCRIBE_CFM, NS_PUBLISHED_IND};
  while (SIGNAL *sig = receive_w_tmo(kNameServerWait, sel)) {
    SIGSELECT number = sig->sig_no;
    if (number == kPublishedSig && publisher == 0) publisher = sender(&sig);
    free_buf(&sig);
    if (number == NS_SUBSCRIBE_CFM) break;
  }
  /* The plain subscription's indication, if any, follows its confirmation. */
  static const SIGSELECT later[] = {1, NS_PUBLISHED_IND};
  while (SIGNAL *sig = receive_w_tmo(0, later)) free_buf(&sig);
  return publisher;
}

std::string words_text(const std::vector<int32_t> &words) {
  std::string text;
  for (int32_t w : words) text += " " + std::to_string(w);
  return text;
}

class StandIn {
 public:
  StandIn(Node &node, PROCESS block, OSTIME timeout_ms, FILE *out, FILE *reasons)
      : node_(node), block_(block), timeout_ms_(timeout_ms), out_(out), reasons_(reasons) {}

  ExitStatus run(const std::vector<TrafficRequest> &requests) {
    service_ = find_publisher();
    if (service_ == 0) return failed(kExitNoAnswer, std::string("the request service \"") + kTrafficServiceName +
                                            "\" is not published: a CONVERT that succeeded publishes it");
    IdleProbe probe(node_.kernel(), block_);
    probe_ = &probe;
    ExitStatus status = kExitDone;
    for (const TrafficRequest &r : requests) {
      ExitStatus one = send_one(r);
      if (one > kExitFailed) return one;
      status = std::max(status, one);
    }
    return status;
  }

 private:
  Node &node_;
  PROCESS block_;
  OSTIME timeout_ms_;
  FILE *out_;
  FILE *reasons_;
  PROCESS service_ = 0;
  IdleProbe *probe_ = nullptr;

  ExitStatus failed(ExitStatus status, const std::string &why) {
    return host::failed(node_, out_, reasons_, status, why);
  }

  /* kExitDone when answered with result 0, kExitFailed otherwise,
  ** kExitHalted when the processor halted, kExitNoAnswer when the service
  ** was still busy with it after the time-out. */
  ExitStatus send_one(const TrafficRequest &r) {
    std::string name = traffic_request_name(r.number);
    fprintf(out_, "request %s%s\n", name.c_str(), words_text(r.words).c_str());
    fflush(out_);
    uint64_t traced_before = node_.traces().next_number();
    SIGNAL *request = alloc(static_cast<OSBUFSIZE>(sizeof(SIGSELECT) + 4 * r.words.size()), r.number);
    if (!r.words.empty()) memcpy(reinterpret_cast<int32_t *>(request) + 1, r.words.data(), 4 * r.words.size());
    send(&request, service_);
    probe_->arm();

    int responses = 0;
    ExitStatus status = kExitDone;
    const SIGSELECT sel[] = {2, r.number + 1, IdleProbe::kIdleSig};
    for (;;) {
      SIGNAL *sig = receive_w_tmo(timeout_ms_, sel);
      if (sig == nullptr)
        return failed(kExitNoAnswer,
                      "the service did not finish " + name + " within " + std::to_string(timeout_ms_) + " ms");
      if (sig->sig_no == IdleProbe::kIdleSig) {
        free_buf(&sig);
        break;
      }
      OSBUFSIZE size = sigsize(&sig);
      const int32_t *w = reinterpret_cast<int32_t *>(sig) + 1;
      std::vector<int32_t> words(w, w + (size - sizeof(SIGSELECT)) / 4);
      free_buf(&sig);
      fprintf(out_, "response %s%s\n", name.c_str(), words_text(words).c_str());
      responses++;
      if (words.empty() || words[0] != 0) status = kExitFailed;
    }
    if (node_.kernel().halted()) return kExitHalted;
    fflush(out_);
    if (responses == 0) {
      fprintf(reasons_, "no response to %s; the service traced:%s\n", name.c_str(), error_texts(traced_before).c_str());
      fflush(reasons_);
      status = kExitFailed;
    } else if (status != 0) {
      fprintf(reasons_,
              "node: request %s failed; the service traced:%s (node --help gives the words of each request)\n",
              name.c_str(), error_texts(traced_before).c_str());
      fflush(reasons_);
    }
    return status;
  }

  /* The service's error texts (group 1) among the records numbered `from`
  ** and later; the node keeps the newest records only, so it says how many
  ** of those are gone (the trace file has them). */
  std::string error_texts(uint64_t from) {
    TraceStore::Since since = node_.traces().records_since(from);
    std::string texts;
    if (since.first > from)
      texts += " (the first " + std::to_string(since.first - from) + " records since the request are not kept)";
    for (const TraceRecord &r : since.records)
      if (r.pid == service_ && r.group == 1) texts += " \"" + r.text + "\"";
    return texts.empty() ? " nothing" : texts;
  }
};

}  // namespace

std::optional<SIGSELECT> traffic_request_number(const std::string &name) {
  for (const TrafficRequestName &r : kTrafficRequests)
    if (name == r.name || name == r.fullName) return r.number;
  return std::nullopt;
}

std::string traffic_request_name(SIGSELECT number) {
  for (const TrafficRequestName &r : kTrafficRequests)
    if (r.number == number) return r.name;
  return "";
}

std::string request_words(const TrafficRequestName &r) {
  std::string words = r.fields;
  if (*r.elementFields != '\0') words += std::string(", then ") + r.fields + " x {" + r.elementFields + "}";
  return words.empty() ? "(no words)" : words;
}

namespace {

/* Why the words do not make the request ("" when they do): its fixed
** words, then as many elements as its first word counts. A negative count
** goes as it is with the fixed words alone: the service answers it with
** result 1, as it would the traffic application. */
std::string word_count_refusal(const std::string &name, const std::vector<int32_t> &words) {
  const TrafficRequestName *r = nullptr;
  for (const TrafficRequestName &each : kTrafficRequests)
    if (name == each.name || name == each.fullName) r = &each;
  size_t fixed = mpswTaAueWordCount(r->fields), per_element = mpswTaAueWordCount(r->elementFields);
  size_t elements = per_element == 0 || words.empty() || words[0] < 0 ? 0 : static_cast<size_t>(words[0]);
  size_t expected = fixed + elements * per_element;
  if (words.size() == expected) return "";
  auto words_text = [](size_t n) { return std::to_string(n) + (n == 1 ? " word" : " words"); };
  std::string reason = "request " + std::string(r->name) + " takes " + request_words(*r) + ": ";
  if (per_element != 0 && !words.empty())
    reason += "n = " + std::to_string(words[0]) + " makes " + words_text(expected) + ", not " +
              std::to_string(words.size());
  else
    reason += words_text(expected) + ", not " + std::to_string(words.size());
  return reason + " (node --help gives the words of each request)";
}

}  // namespace

std::optional<TrafficRequest> parse_traffic_request(const std::string &name, const std::vector<std::string> &words,
                                                    std::string &error) {
  std::optional<SIGSELECT> number = traffic_request_number(name);
  if (!number) {
    error = "unknown request " + name + " (node --help lists them)";
    return std::nullopt;
  }
  TrafficRequest request{*number, {}};
  for (const std::string &text : words) {
    std::optional<int32_t> word = parse_word(text);
    if (!word) {
      error = "request " + name + ": \"" + text + "\" is no 32-bit number";
      return std::nullopt;
    }
    request.words.push_back(*word);
  }
  if (std::string miscount = word_count_refusal(name, request.words); !miscount.empty()) {
    error = miscount;
    return std::nullopt;
  }
  return request;
}

ExitStatus send_traffic_requests(Node &node, const std::vector<TrafficRequest> &requests, OSTIME timeout_ms,
                                 FILE *out, FILE *reasons) {
  Kernel &k = node.kernel();
  PROCESS bid = k.new_block("traffic_application");
  k.adopt_thread(bid, "traffic_application", kStandInPriority);
  ExitStatus status = StandIn(node, bid, timeout_ms, out, reasons).run(requests);
  k.release_thread();
  return status;
}

}  // namespace host
