/*
** Requests to node processes (see lm_requests.h).
*/
#include "lm_requests.h"

#include <cstring>
#include <vector>

#include "tarnik_names.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "lm_requests";
constexpr SIGSELECT TEXT_EXEC_HUNT_SIG = 0; /* the text execution service is hunted with signal number 0 */

void drainLostPeer() {
  static const SIGSELECT lostSelect[] = {1, TARNIK_PEER_LOST_SIG};
  if (SIGNAL *late = receive_w_tmo(0, lostSelect)) free_buf(&late);
}

}  // namespace

PROCESS lmFindProcess(const char *name, SIGSELECT huntSignal) {
  SIGNAL *huntSig = alloc(sizeof(SIGSELECT), huntSignal);
  if (!hunt(name, 0, nullptr, &huntSig)) TE_TRACEF(TE_DETAIL5, "Waiting for process %s", name);
  const SIGSELECT huntSelect[] = {1, huntSignal};
  huntSig = receive(huntSelect);
  PROCESS pid = sender(&huntSig);
  free_buf(&huntSig);
  return pid;
}

SIGNAL *lmRequest(SIGNAL **request, PROCESS peer, std::initializer_list<SIGSELECT> answers) {
  SIGSELECT requestNumber = (*request)->sig_no;
  std::vector<SIGSELECT> select{static_cast<SIGSELECT>(answers.size() + 1)};
  select.insert(select.end(), answers.begin(), answers.end());
  select.push_back(TARNIK_PEER_LOST_SIG);
  send(request, peer);
  SIGNAL *lost = alloc(sizeof(SIGSELECT), TARNIK_PEER_LOST_SIG);
  OSATTREF watch = attach(&lost, peer);
  SIGNAL *answer = receive(select.data());
  if (answer->sig_no == TARNIK_PEER_LOST_SIG) {
    TE_TRACEF(TE_ERROR, "Process %x ended before answering signal %x", peer, requestNumber);
    free_buf(&answer);
    return nullptr;
  }
  detach(&watch);
  drainLostPeer(); /* the peer may have ended right after answering */
  return answer;
}

int32_t lmAnswerResult(SIGNAL *answer, SIGSELECT confirmation) {
  if (answer->sig_no == confirmation) return 0;
  if (auto *withResult = sig_view<LmResult>(answer)) return static_cast<int32_t>(withResult->result);
  TE_TRACEF(TE_ERROR, "Answer %x carries no result", answer->sig_no);
  return LM_NO_RESULT;
}

uint32_t lmExecuteText(const char *text) {
  TE_ENTRY_TRACE("lmExecuteText");
  PROCESS service = lmFindProcess(TARNIK_TEXT_EXEC_SERVICE, TEXT_EXEC_HUNT_SIG);
  size_t length = strlen(text);
  SIGNAL *request = alloc(lmTextReqSize(length), LM_TEXT_EXEC_REQ);
  memcpy(reinterpret_cast<LmTextReq *>(request)->text, text, length + 1);
  SIGNAL *answer = lmRequest(&request, service, {LM_TEXT_EXEC_CFM, LM_TEXT_EXEC_REJ});
  int32_t result = LM_SERVICE_ABSENT;
  if (answer != nullptr) {
    result = lmAnswerResult(answer, LM_TEXT_EXEC_CFM);
    free_buf(&answer);
  }
  TE_RETURN_TRACE();
  return static_cast<uint32_t>(result);
}

namespace {

int32_t sendPair(PROCESS service, const char *first, const char *second) {
  auto *request = reinterpret_cast<LmPairReq *>(alloc(sizeof(LmPairReq), LM_PAIR_REQ));
  strcpy(request->first, first);
  strcpy(request->second, second);
  SIGNAL *answer = lmRequest(reinterpret_cast<SIGNAL **>(&request), service, {LM_PAIR_CFM, LM_PAIR_REJ});
  if (answer == nullptr) return LM_SERVICE_ABSENT;
  int32_t result = lmAnswerResult(answer, LM_PAIR_CFM);
  free_buf(&answer);
  return result;
}

}  // namespace

int32_t lmPairRequest(const char *first, const char *second) {
  TE_ENTRY_TRACE("lmPairRequest");
  PROCESS service = 0;
  int32_t result;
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
  SIGNAL *huntSig = ALLOC_FL(sizeof(SIGSELECT), APP_HUNT_SIG);
  hunt(TARNIK_APP_PEER, 0, nullptr, &huntSig);
  static const SIGSELECT huntSelect[] = {1, APP_HUNT_SIG};
  huntSig = RECEIVE_FL(huntSelect);
  PROCESS peer = SENDER_FL(&huntSig);
  TE_TRACEF(TE_DETAIL7, "huntAndRequest: application peer %x found", peer);
  FREE_BUF_FL(&huntSig);
  SIGNAL *request = ALLOC_FL(sizeof(AppStartReq), APP_START_REQ);
  SIGNAL *answer = lmRequest(&request, peer, {APP_START_CFM, APP_START_REJ});
  if (answer == nullptr) return false;
  TE_TRACEF(TE_DETAIL7, "huntAndRequest: answer %x", answer->sig_no);
  bool confirmed = answer->sig_no == APP_START_CFM;
  FREE_BUF_FL(&answer);
  return confirmed;
}
