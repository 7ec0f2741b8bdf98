/*
** Tarnik's signal library (see signal_library.h).
*/
#include "signal_library.h"

#include <cassert>
#include <cstdio>
#include <cstring>

namespace tnk {

namespace {

// Lower-case hexadecimal with no prefix, the form of every error text; 16 bytes hold any 32-bit
// value.
std::string hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%x", value);
  return text;
}

}  // namespace

/* ---- select lists ---- */

SelectList::SelectList(std::initializer_list<SIGSELECT> numbers) {
  // The kernel reads a leading count of 0 as every signal, so an empty list must not reach it.
  assert(numbers.size() > 0 && "an empty select list would take any signal: use SelectList::any()");
  list_.reserve(numbers.size() + 1);
  // The count word comes first; e.g. {0x10, 0x20} becomes {2, 0x10, 0x20}.
  list_.push_back(static_cast<SIGSELECT>(numbers.size()));
  list_.insert(list_.end(), numbers.begin(), numbers.end());
}

SelectList SelectList::any() {
  SelectList all;
  all.list_ = {0};
  return all;
}

bool SelectList::takes(SIGSELECT number) const {
  if (list_[0] == 0) return true;
  for (size_t i = 1; i < list_.size(); i++)
    if (list_[i] == number) return true;
  return false;
}

SelectList SelectList::plus(SIGSELECT number) const {
  // A number already taken is not added twice, and a list of any stays any.
  if (takes(number)) return *this;
  SelectList more = *this;
  more.list_.push_back(number);
  // The count must follow the numbers: {2, a, b} plus c gives {3, a, b, c}.
  more.list_[0]++;
  return more;
}

std::string SelectList::text() const {
  if (list_[0] == 0) return "{any}";
  std::string text = "{";
  for (size_t i = 1; i < list_.size(); i++) text += (i > 1 ? ", " : "") + hex(list_[i]);
  return text + "}";
}

/* ---- signal objects ---- */

Signal::Signal(OSBUFSIZE size, SIGSELECT number, Spot spot)
    : buffer_(spot.file ? alloc_fl(size, number, spot.file, spot.line) : alloc(size, number)), spot_(spot) {}

Signal Signal::adopt(SIGNAL *buffer, Spot spot) { return Signal(buffer, spot); }

// take() empties the source, so its destructor frees nothing.
Signal::Signal(Signal &&other) noexcept : buffer_(other.take()), spot_(other.spot_) {}

Signal &Signal::operator=(Signal &&other) noexcept {
  if (this != &other) {
    // The old buffer is freed before the new one is taken over; a self-move is skipped because it
    // would free the buffer being moved.
    release();
    buffer_ = other.take();
    spot_ = other.spot_;
  }
  return *this;
}

SIGNAL *Signal::take() {
  SIGNAL *buffer = buffer_;
  buffer_ = nullptr;
  return buffer;
}

void Signal::release() {
  if (buffer_ == nullptr) return;
  if (spot_.file)
    free_buf_fl(&buffer_, spot_.file, spot_.line);
  else
    free_buf(&buffer_);
  // Cleared so a second release or the destructor does nothing.
  buffer_ = nullptr;
}

SIGSELECT Signal::number() const {
  assert(buffer_ != nullptr);
  return buffer_->sig_no;
}

OSBUFSIZE Signal::size() const {
  // A copy, so the calls that take a pointer to the pointer leave buffer_ untouched.
  SIGNAL *buffer = buffer_;
  return sigsize(&buffer);
}

PROCESS Signal::sender() const {
  SIGNAL *buffer = buffer_;
  return spot_.file ? sender_fl(&buffer, spot_.file, spot_.line) : ::sender(&buffer);
}

char *Signal::bytes(size_t offset) const {
  assert(buffer_ != nullptr);
  return reinterpret_cast<char *>(buffer_) + offset;
}

bool Signal::holdsText(size_t offset) const {
  OSBUFSIZE length = size();
  // True only when a terminator lies after the offset inside the buffer; an offset at or past the
  // end gives false.
  return length > offset && memchr(bytes(offset), '\0', length - offset) != nullptr;
}

void Signal::send(PROCESS to) {
  // Taken before the call, so the object is empty whatever the kernel does with the pointer.
  SIGNAL *buffer = take();
  if (spot_.file)
    send_fl(&buffer, to, spot_.file, spot_.line);
  else
    ::send(&buffer, to);
}

void Signal::sendAs(PROCESS from, PROCESS to) {
  SIGNAL *buffer = take();
  // Uses the plain call even when a spot is set.
  send_w_s(&buffer, from, to);
}

bool Signal::hunt(const char *name) {
  SIGNAL *buffer = take();
  return spot_.file ? hunt_fl(name, 0, nullptr, &buffer, spot_.file, spot_.line) : ::hunt(name, 0, nullptr, &buffer);
}

/* ---- errors ---- */

AwaitTimeout::AwaitTimeout(const SelectList &select, OSTIME timeout)
    : SignalError("No signal of " + select.text() + " within " + std::to_string(timeout) + " ms") {}

namespace {

struct WithResult {
  SIGSELECT sigNo;
  uint32_t result;
};

std::optional<uint32_t> resultWord(const Signal &answer) {
  auto *withResult = answer.view<WithResult>();
  // An answer shorter than two words has no result word.
  if (withResult == nullptr) return std::nullopt;
  return withResult->result;
}

}  // namespace

UnexpectedAnswer::UnexpectedAnswer(const Signal &answer, SIGSELECT expected)
    : SignalError("Answer " + hex(answer.number()) + " from " + hex(answer.sender()) + " where " + hex(expected) +
                  " was expected"),
      number_(answer.number()),
      sender_(answer.sender()),
      result_(resultWord(answer)) {}

PeerEnded::PeerEnded(PROCESS peer, SIGSELECT request)
    : SignalError("Process " + hex(peer) + " ended before answering signal " + hex(request)), peer_(peer) {}

/* ---- waits ---- */

Signal await(const SelectList &select, OSTIME timeout, Spot spot) {
  SIGNAL *got;
  if (timeout == kForever)
    got = spot.file ? receive_fl(select.kernelList(), spot.file, spot.line) : receive(select.kernelList());
  else
    got = spot.file ? receive_w_tmo_fl(timeout, select.kernelList(), spot.file, spot.line)
                    : receive_w_tmo(timeout, select.kernelList());
  // Only a timed wait returns null here.
  if (got == nullptr) throw AwaitTimeout(select, timeout);
  return Signal::adopt(got, spot);
}

Signal await(const SelectList &select, OSTIME timeout, SIGSELECT expected, Spot spot) {
  Signal answer = await(select, timeout, spot);
  // The unexpected answer is freed as answer unwinds; UnexpectedAnswer copies its number, sender
  // and result word first.
  if (answer.number() != expected) throw UnexpectedAnswer(answer, expected);
  return answer;
}

namespace {

/* Watches a peer for the length of a request: its end queues a
** kPeerEndedSig from it. */
class PeerWatch {
 public:
  explicit PeerWatch(PROCESS peer) {
    SIGNAL *ended = alloc(sizeof(SIGSELECT), kPeerEndedSig);
    // The attach takes the buffer; it comes back from the peer when the peer ends.
    ref_ = attach(&ended, peer);
  }
  /* The watch's signal came: nothing is left to detach. */
  void fired() { ref_ = 0; }
  ~PeerWatch() {
    if (ref_ == 0) return;
    // Reached only when the watch's signal has not come; after fired() the reference is spent.
    detach(&ref_);
    /* The peer may have ended after it answered, before the detach. */
    static const SIGSELECT endedSelect[] = {1, kPeerEndedSig};
    // A zero time-out takes such a signal only when it is already queued, so it cannot be taken
    // later as some other wait's signal.
    if (SIGNAL *late = receive_w_tmo(0, endedSelect)) free_buf(&late);
  }
  PeerWatch(const PeerWatch &) = delete;
  PeerWatch &operator=(const PeerWatch &) = delete;

 private:
  OSATTREF ref_;
};

/* Signals taken from the queue while waiting for one sender's. */
class SetAside {
 public:
  void keep(Signal sig) { kept_.push_back(std::move(sig)); }

  /* The kept signals go back to the queue as their senders sent them. Those
  ** still queued came after them, so they are taken and go back too: the
  ** order stays. Sending to oneself hands the processor to no other
  ** process, so none of them sends in between. */
  void putBack() {
    static const SIGSELECT anySignal[] = {0};
    while (SIGNAL *later = receive_w_tmo(0, anySignal)) kept_.push_back(Signal::adopt(later));
    PROCESS self = current_process();
    // sendAs keeps each original sender, so a later wait that checks senders still matches.
    for (Signal &sig : kept_) sig.sendAs(sig.sender(), self);
    kept_.clear();
  }

 private:
  std::vector<Signal> kept_;
};

/* The answer of a request, once it has come: the peer's end raises
** PeerEnded. */
Signal answerOf(Signal answer, PeerWatch &watch, PROCESS peer, SIGSELECT requestNumber) {
  if (answer.number() == kPeerEndedSig) {
    // The watch's signal has come, so there is nothing to detach.
    watch.fired();
    throw PeerEnded(peer, requestNumber);
  }
  return answer;
}

}  // namespace

Signal request(Signal &&req, PROCESS peer, const SelectList &answers, SIGSELECT expected, OSTIME timeout,
               Spot spot) {
  // kPeerEndedSig among the answers would let a peer's end pass as an answer.
  assert(!answers.takes(kPeerEndedSig));
  SIGSELECT requestNumber = req.number();
  req.send(peer);
  PeerWatch watch(peer);
  // The wait also takes the watch's signal, so the peer's end stops it; on an AwaitTimeout the
  // watch's destructor still detaches.
  Signal answer = answerOf(await(answers.plus(kPeerEndedSig), timeout, spot), watch, peer, requestNumber);
  // Checked after answerOf, so the peer's end is reported as PeerEnded and not as an unexpected
  // answer.
  if (answer.number() != expected) throw UnexpectedAnswer(answer, expected);
  return answer;
}

Signal requestAnyAnswer(Signal &&req, PROCESS peer, Spot spot) {
  SIGSELECT requestNumber = req.number();
  req.send(peer);
  PeerWatch watch(peer);
  SetAside others;
  Signal got = await(SelectList::any(), kForever, spot);
  // The watch's signal also comes from the peer, so the peer's end stops this loop too.
  while (got.sender() != peer) {
    others.keep(std::move(got));
    got = await(SelectList::any(), kForever, spot);
  }
  // Put back before answerOf, so the other signals are queued again even when PeerEnded is raised.
  others.putBack();
  return answerOf(std::move(got), watch, peer, requestNumber);
}

}  // namespace tnk
