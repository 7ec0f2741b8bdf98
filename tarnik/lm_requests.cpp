/*
** Requests to node processes (see lm_requests.h).
*/
#include "lm_requests.h"

#include <cstring>

#include "tarnik_names.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "lm_requests";
constexpr SIGSELECT TEXT_EXEC_HUNT_SIG = 0; /* the text execution service is hunted with signal number 0 */

}  // namespace

// A failed hunt only adds a trace: the wait below still blocks with no time limit until the hunt
// signal of that number comes back, and the sender of that signal is taken as the process.
PROCESS lmFindProcess(const char *name, SIGSELECT huntSignal) {
  tnk::Signal huntSig(sizeof(SIGSELECT), huntSignal);
  if (!huntSig.hunt(name)) TE_TRACEF(TE_DETAIL5, "Waiting for process %s", name);
  return tnk::await({huntSignal}, tnk::kForever).sender();
}

int32_t lmResultWord(SIGSELECT answerNumber, std::optional<uint32_t> result) {
  if (result) return static_cast<int32_t>(*result);
  TE_TRACEF(TE_ERROR, "Answer %x carries no result", answerNumber);
  return LM_NO_RESULT;
}

int32_t lmResultRequest(tnk::Signal &&request, PROCESS peer, const tnk::SelectList &answers,
                        SIGSELECT confirmation) {
  // The confirmation gives 0. Any other answer in the list arrives as UnexpectedAnswer and gives
  // its result word, or LM_NO_RESULT when it has none. A peer that ended first gives
  // LM_SERVICE_ABSENT.
  try {
    tnk::request(std::move(request), peer, answers, confirmation);
    return 0;
  } catch (const tnk::UnexpectedAnswer &answer) {
    return lmResultWord(answer.number(), answer.result());
  } catch (const tnk::PeerEnded &ended) {
    TE_TRACE(TE_ERROR, ended.what());
    return LM_SERVICE_ABSENT;
  }
}

namespace {

// Copies length + 1 bytes so the terminator travels too, into a buffer sized by lmTextReqSize for
// that length.
tnk::Signal textRequest(SIGSELECT number, const char *text) {
  size_t length = strlen(text);
  tnk::Signal request(lmTextReqSize(length), number);
  memcpy(request.view<LmTextReq>()->text, text, length + 1);
  return request;
}

}  // namespace

uint32_t lmExecuteText(const char *text) {
  TE_ENTRY_TRACE("lmExecuteText");
  // Unlike the pair request, this blocks until the service exists.
  PROCESS service = lmFindProcess(TARNIK_TEXT_EXEC_SERVICE, TEXT_EXEC_HUNT_SIG);
  int32_t result = lmResultRequest(textRequest(LM_TEXT_EXEC_REQ, text), service,
                                   {LM_TEXT_EXEC_CFM, LM_TEXT_EXEC_REJ}, LM_TEXT_EXEC_CFM);
  TE_RETURN_TRACE();
  return static_cast<uint32_t>(result);
}

namespace {

int32_t sendPair(PROCESS service, const char *first, const char *second) {
  tnk::Signal request(sizeof(LmPairReq), LM_PAIR_REQ);
  /* The buffer was allocated for the whole layout; a checked view's null
  ** path (which cannot be taken here) makes some compilers warn on the copy. */
  auto *pair = reinterpret_cast<LmPairReq *>(request.bytes());
  // These copies rely on lmPairRequest having checked both lengths against LM_PAIR_FIRST_MAX and
  // LM_PAIR_SECOND_MAX.
  strcpy(pair->first, first);
  strcpy(pair->second, second);
  return lmResultRequest(std::move(request), service, {LM_PAIR_CFM, LM_PAIR_REJ}, LM_PAIR_CFM);
}

}  // namespace

int32_t lmPairRequest(const char *first, const char *second) {
  TE_ENTRY_TRACE("lmPairRequest");
  PROCESS service = 0;
  int32_t result;
  // A hunt with no signal only checks whether the service exists now. The lengths are checked
  // after the hunt, so an absent service gives LM_SERVICE_ABSENT even for an over-long text.
  if (!hunt(TARNIK_PAIR_SERVICE, 0, &service, nullptr))
    result = LM_SERVICE_ABSENT;
  else if (strlen(first) > LM_PAIR_FIRST_MAX || strlen(second) > LM_PAIR_SECOND_MAX)
    result = LM_TEXT_TOO_LONG;
  else
    result = sendPair(service, first, second);
  TE_RETURN_TRACE();
  return result;
}

bool huntAndRequest() {
  TE_TRACE(TE_DETAIL7, "huntAndRequest: looking for the application peer");
  PROCESS peer;
  {
    // The braces end both hunt signals before the start request is sent.
    tnk::Signal huntSig(sizeof(SIGSELECT), APP_HUNT_SIG, TNK_HERE);
    huntSig.hunt(TARNIK_APP_PEER);
    tnk::Signal found = tnk::await({APP_HUNT_SIG}, tnk::kForever, TNK_HERE);
    peer = found.sender();
    TE_TRACEF(TE_DETAIL7, "huntAndRequest: application peer %x found", peer);
  }
  SIGSELECT answer;
  try {
    // APP_START_REJ comes back as UnexpectedAnswer and its number is kept, so the result below is
    // false, as it is when the peer has ended.
    answer = tnk::request(tnk::Signal(sizeof(AppStartReq), APP_START_REQ, TNK_HERE), peer,
                          {APP_START_CFM, APP_START_REJ}, APP_START_CFM, tnk::kForever, TNK_HERE)
                 .number();
  } catch (const tnk::UnexpectedAnswer &unexpected) {
    answer = unexpected.number();
  } catch (const tnk::PeerEnded &ended) {
    TE_TRACE(TE_ERROR, ended.what());
    return false;
  }
  TE_TRACEF(TE_DETAIL7, "huntAndRequest: answer %x", answer);
  return answer == APP_START_CFM;
}
