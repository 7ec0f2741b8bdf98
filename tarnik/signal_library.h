/*
** Tarnik's signal library, on which the module's processes, requests and
** shell commands are written:
**
**   Signal      owns one kernel buffer, allocated here or taken from a
**               wait. It frees the buffer when it goes out of scope unless
**               the buffer was sent (or given to a hunt): sending passes
**               the buffer on and leaves the object empty.
**   SelectList  the signal numbers a wait takes from the queue.
**   await       waits for a signal of a select list, for a time or for
**               ever. Nothing in time raises AwaitTimeout; given the answer
**               it expects, any other number raises UnexpectedAnswer.
**   request     sends a request and awaits its answer while watching the
**               peer: the peer's end raises PeerEnded.
**   requestAnyAnswer
**               the same for a peer whose answer may be any signal: the
**               first signal the peer sends is the answer, and what others
**               send meanwhile stays queued.
**
** An object built or awaited with a Spot (TNK_HERE) makes its kernel calls
** through the file-and-line variants, naming that spot.
**
** Errors are exceptions derived from SignalError; each one's text is the
** trace text of the error. They never leave the module: the process
** entries (module_process.h), the start hook and the shell commands catch
** them.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "kernel.h"

namespace tnk {

/* A wait with this time-out waits for ever. */
constexpr OSTIME kForever = ~OSTIME{0};

/* A call site for the file-and-line variants of the kernel calls. */
struct Spot {
  const char *file = nullptr; /* null: the plain calls */
  unsigned line = 0;
};
#define TNK_HERE (::tnk::Spot{__FILE__, __LINE__})

class SelectList {
 public:
  /* Those numbers (at least one). */
  SelectList(std::initializer_list<SIGSELECT> numbers);
  /* Every signal. */
  static SelectList any();

  bool takes(SIGSELECT number) const;
  SelectList plus(SIGSELECT number) const;
  const SIGSELECT *kernelList() const { return list_.data(); }
  std::string text() const; /* "{n1, n2}" in hexadecimal, "{any}" */

 private:
  SelectList() = default;
  std::vector<SIGSELECT> list_; /* the kernel's form: the count, then the numbers; {0} for any */
};

class Signal {
 public:
  /* A new buffer of that size beginning with the number. */
  Signal(OSBUFSIZE size, SIGSELECT number, Spot spot = {});
  /* Takes over a buffer the calling process owns. */
  static Signal adopt(SIGNAL *buffer, Spot spot = {});

  Signal(Signal &&other) noexcept;
  Signal &operator=(Signal &&other) noexcept;
  Signal(const Signal &) = delete;
  Signal &operator=(const Signal &) = delete;
  ~Signal() { release(); }

  bool owned() const { return buffer_ != nullptr; }
  SIGSELECT number() const;
  OSBUFSIZE size() const;
  PROCESS sender() const;

  /* The buffer as a layout; null when it is shorter than the layout. */
  template <class Layout>
  Layout *view() const {
    return sig_view<Layout>(buffer_);
  }
  /* The buffer itself, for the trace calls that show a signal. */
  SIGNAL *kernelBuffer() const { return buffer_; }
  /* The bytes from an offset. */
  char *bytes(size_t offset = 0) const;
  /* true when a terminated text begins at the offset inside the buffer. */
  bool holdsText(size_t offset) const;

  /* Each passes the buffer on; the object is empty afterwards. */
  void send(PROCESS to);
  void sendAs(PROCESS from, PROCESS to);
  /* Hunts the name with this signal as the hunt signal; true when the
  ** process exists already. */
  bool hunt(const char *name);

  /* Frees the buffer now. */
  void release();

 private:
  Signal(SIGNAL *buffer, Spot spot) : buffer_(buffer), spot_(spot) {}
  SIGNAL *take();

  SIGNAL *buffer_;
  Spot spot_;
};

class SignalError : public std::exception {
 public:
  const char *what() const noexcept override { return text_.c_str(); }

 protected:
  explicit SignalError(std::string text) : text_(std::move(text)) {}

 private:
  std::string text_;
};

class AwaitTimeout : public SignalError {
 public:
  AwaitTimeout(const SelectList &select, OSTIME timeout);
};

/* An answer the wait took but did not expect (a refusal, say); it has
** been freed, what the caller may need of it is kept here. */
class UnexpectedAnswer : public SignalError {
 public:
  UnexpectedAnswer(const Signal &answer, SIGSELECT expected);
  SIGSELECT number() const { return number_; }
  PROCESS sender() const { return sender_; }
  /* The answer's result word at +4, when the answer is long enough. */
  std::optional<uint32_t> result() const { return result_; }

 private:
  SIGSELECT number_;
  PROCESS sender_;
  std::optional<uint32_t> result_;
};

class PeerEnded : public SignalError {
 public:
  PeerEnded(PROCESS peer, SIGSELECT request);
  PROCESS peer() const { return peer_; }

 private:
  PROCESS peer_;
};

/* The first queued signal of the select list. */
Signal await(const SelectList &select, OSTIME timeout, Spot spot = {});
/* The same, raising UnexpectedAnswer for any number but the expected one. */
Signal await(const SelectList &select, OSTIME timeout, SIGSELECT expected, Spot spot = {});

/* Sends the request to the peer and awaits one of the answers; the
** expected one is returned. Meanwhile the peer is watched with an attach
** of number kPeerEndedSig, so a peer that ends first raises PeerEnded
** instead of holding the caller. The spot is the wait's and the answer's. */
constexpr SIGSELECT kPeerEndedSig = 0x01016120;
Signal request(Signal &&req, PROCESS peer, const SelectList &answers, SIGSELECT expected, OSTIME timeout = kForever,
               Spot spot = {});

/* Sends the request to the peer and waits for ever for the first signal
** the peer sends, whatever its number, watched as request() watches. The
** signals of other senders taken meanwhile go back to the queue with their
** senders, in the order they came. */
Signal requestAnyAnswer(Signal &&req, PROCESS peer, Spot spot = {});

}  // namespace tnk
