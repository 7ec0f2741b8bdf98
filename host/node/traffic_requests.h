/*
** A stand-in of the traffic application in the node program: it sends the
** table requests the traffic application sends after an upgrade's CONVERT
** to the conversion service that CONVERT published, and prints every
** response, the way `--trigger` stands in for upgrade control.
**
**   node ... --trigger CONVERT --request CREATE_DEVICE_SET 4096 0 1 --request SET_QEB 1 7 0
**
** A request is named by its name without or with the protocol's decoration
** (CREATE_DEVICE_SET or MPSW_TA_AUE_CREATE_DEVICE_SET_REQ); its words follow
** as numbers (decimal, 0x hexadecimal, negative) and go after the signal
** number in the order given. Output, one line per request and response:
**   request CREATE_DEVICE_SET 4096 0 1
**   response CREATE_DEVICE_SET 0 268435457
** The response's words are printed as signed decimals after its number,
** the first one being the result word. What went wrong goes to a stream
** of its own (stderr in the node program). A request the service ends
** without an answer (its failure traces say why) prints there
**   no response to CREATE_DEVICE_SET; the service traced: <its error texts>
** read from the trace records the node keeps, the newest only: when the
** request traced more, how many records before them are not kept comes
** first. A request answered with a result word other than 0 also says why
** there, with those texts:
**   node: request SET_SECTOR_ID failed; the service traced: "..." (...)
** The service is found through the name server, where CONVERT publishes it
** as "mpswtaaue". Whether a request is done is seen without any time-out:
** a probe process of the lowest priority runs only once every process of
** the node has nothing left to do, so when it runs the service has answered
** the request or never will (idle_probe.h).
*/
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"
#include "node.h"
#include "traffic_request_protocol.h"

namespace host {

/* The requests, their names and numbers, from the protocol's one list; each
** response is its request's number + 1. */
using TrafficRequestName = MpSwTaAueRequestName;
inline constexpr const auto &kTrafficRequests = MPSW_TA_AUE_REQUESTS;

/* The number of a request named either way; none for another name. */
std::optional<SIGSELECT> traffic_request_number(const std::string &name);
/* The short name of a request number ("" for another number). */
std::string traffic_request_name(SIGSELECT number);

struct TrafficRequest {
  SIGSELECT number;
  std::vector<int32_t> words;
};

/* The request's words in order: "n, then n x {sectorFroId sectorId}". */
std::string request_words(const TrafficRequestName &r);

/* Reads "NAME WORD..." from a command line; why not in error: an unknown
** name, a word that is no 32-bit number, or words that do not number the
** request's fixed words and the elements its count (the first word) asks
** for. */
std::optional<TrafficRequest> parse_traffic_request(const std::string &name, const std::vector<std::string> &words,
                                                    std::string &error);

/* The service name CONVERT publishes the request service under. */
constexpr char kTrafficServiceName[] = "mpswtaaue";

/* Sends the requests in order from a host thread and prints as above.
** Returns kExitDone when every response's result word was 0, kExitFailed
** when one was not or a request got no response, kExitNoAnswer when the
** service is not published (no CONVERT has published it on this node) or
** was still busy with a request after timeout_ms, kExitHalted when the
** processor halted. What went wrong (a service not published or busy, no
** response, the reasons of failed results) goes to reasons. */
ExitStatus send_traffic_requests(Node &node, const std::vector<TrafficRequest> &requests, OSTIME timeout_ms, FILE *out,
                          FILE *reasons);

}  // namespace host
