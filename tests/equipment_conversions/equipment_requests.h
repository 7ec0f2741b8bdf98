/*
** What the request tests of the equipment families share: Vesmar's own
** service process (the conversion kit's ConversionRunTest) sent requests as
** the traffic application sends them, their answers as the sender sees
** them, and a way to show that a request was ended without an answer.
*/
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "baseband_pool_tables.h"
#include "conversion_kit.h"
#include "request_service.h"

namespace equipment_test {

struct EquipmentRequestTest : conversion_test::ConversionRunTest {
  /* The service's information and detail texts too: the value rules of
  ** the request-driven steps trace what they set in group 5. */
  void SetUp() override {
    ConversionRunTest::SetUp();
    node.traces().set_mask("MPSWAUE_main",
                           TE_DEFAULT_MASK | (1u << TE_INFO) | (1u << TE_DETAIL5) | (1u << TE_REQUEST_DETAIL));
  }

  struct Response {
    OSBUFSIZE size = 0;
    std::vector<int32_t> words; /* after the signal number */
    bool connectedAtAnswer = true;
  };

  /* Sends the request (its words after the signal number; size 0: just
  ** those) to the service. */
  void send_request(SIGSELECT number, const std::vector<int32_t> &words, OSBUFSIZE size = 0) {
    if (size == 0) size = static_cast<OSBUFSIZE>(4 + 4 * words.size());
    SIGNAL *s = alloc(size, number);
    auto *w = reinterpret_cast<int32_t *>(s) + 1;
    for (size_t i = 0; i < words.size() && 4 + 4 * i < size; i++) w[i] = words[i];
    send(&s, service);
  }

  /* Sends the request and waits for its answer; the tester runs the moment
  ** the answer is sent, so it sees the connection as it was then. */
  std::optional<Response> request(SIGSELECT number, const std::vector<int32_t> &words, OSBUFSIZE size = 0) {
    send_request(number, words, size);
    SIGNAL *answer = t.receive_w_tmo(10000, {number + 1});
    if (answer == nullptr) return std::nullopt;
    Response response;
    response.size = sigsize(&answer);
    const int32_t *w = reinterpret_cast<int32_t *>(answer) + 1;
    response.words.assign(w, w + (response.size - 4) / 4);
    auto logs = library().connection_logs();
    response.connectedAtAnswer = !logs.empty() && logs.back().open;
    free_buf(&answer);
    t.run_for(10);
    return response;
  }

  /* True when the service ends the request without an answer: a request
  ** sent after it (a baseband pool on a database without pool tables, which
  ** is always answered and writes nothing) is answered, and the first one
  ** never is. */
  bool ends_unanswered(SIGSELECT number, const std::vector<int32_t> &words) {
    send_request(number, words);
    send_request(MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ, {BBP_TYPE_DOWNLINK, 3});
    SIGNAL *first = t.receive_w_tmo(10000, {number + 1, MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ + 1});
    if (first == nullptr) return false;
    const bool probeFirst = first->sig_no == MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ + 1;
    free_buf(&first);
    t.run_for(10);
    SIGNAL *late = t.receive_w_tmo(0, {number + 1});
    const bool answeredLate = late != nullptr;
    if (answeredLate) free_buf(&late);
    return probeFirst && !answeredLate;
  }
};

}  // namespace equipment_test
