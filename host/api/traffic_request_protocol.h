/*
** The table requests that the traffic application sends Vesmar's
** conversion service after an upgrade's CONVERT: their names and signal
** numbers; each response's number is its request's number + 1. The one
** list of them: the module's request service, the node program's stand-in
** of the traffic application and the fuzz target all take the requests
** from it, so a request added here reaches all three. Both sides may
** include this header.
*/
#pragma once

#include <cstddef>

#include "kernel.h"

/* One line per request: its name between "MPSW_TA_AUE_" and "_REQ", its
** number, and the words it carries after the signal number, by name: its
** fixed words, then the words of each element of the list that its first
** word counts ("" when it carries none). The request service's layouts take
** their word counts from here (request_kinds.cpp checks them), the node
** program's help names them. REQUEST(name, number, fields, elementFields)
** is expanded for each line in order. */
#define MPSW_TA_AUE_REQUEST_LIST(REQUEST)                                                                 \
  REQUEST(CREATE_DEVICE, 0x103E002, "deviceSetFroId deviceType", "")                                      \
  REQUEST(CREATE_DEVICE_SET, 0x103E004, "parentFroId piuInstanceId devSetType", "")                       \
  REQUEST(SET_ZBT_TYPE, 0x103E012, "zbtType", "")                                                         \
  REQUEST(SET_OUTPUTPOWER, 0x103E014, "n", "froId maxTotalOutputPower")                                   \
  REQUEST(SET_AUTYPE_KWTR, 0x103E016, "n", "auxPiuFroId")                                                 \
  REQUEST(CREATE_SA, 0x103E018, "numberOfSectorAntenna", "")                                              \
  REQUEST(SET_PARENTID_AB, 0x103E01A, "n", "antennaBranchFroId parentFroId")                              \
  REQUEST(SET_SECTOR_ID, 0x103E01C, "n", "sectorFroId sectorId")                                          \
  REQUEST(SET_CABLE_DATA, 0x103E01E, "n", "rfCableFroId objectAConnectorId objectBConnectorId")           \
  REQUEST(SET_ANTENNA_DATA, 0x103E020, "n", "sectorAntennaFroId sectorFroId externalAntenna antennaType") \
  REQUEST(SET_DEVICE_DATA, 0x103E022, "n", "retDeviceFroId sectorFroId sectorAntennaFroId")               \
  REQUEST(SET_SECTOR_ID_2, 0x103E024, "n", "sectorFroId sectorId")                                        \
  REQUEST(SET_QEB, 0x103E026, "n", "sectorAntennaFroId")                                                  \
  REQUEST(SET_QNIV_CONF_GROUP, 0x103E028, "n", "qnivFroId")                                               \
  REQUEST(ADD_WUSK_TPA_DEV, 0x103E02A, "n", "deviceType parentFroId froId")                               \
  REQUEST(GET_DEVICE_INFO, 0x103E02C, "n", "deviceSetFroId")                                              \
  REQUEST(CREATE_SUPPORT_SYSTEM_AVAILABLE, 0x103E02E, "", "")                                             \
  REQUEST(CREATE_ANT_FEEDER_CABLE, 0x103E030, "n", "antFeedCableFroId")                                   \
  REQUEST(CREATE_BASEBAND_POOL, 0x103E032, "bbpType bbpId", "")                                           \
  REQUEST(CREATE_AUXPIU, 0x103E034, "auxPiuType piuFroId", "")                                            \
  REQUEST(CREATE_DEVGRP, 0x103E036, "groupType auxPiuFroId", "")                                          \
  REQUEST(CREATE_CABLE, 0x103E038, "cableType objectAFroId objectAConnectorId objectBFroId", "")

/* The numbers, as MPSW_TA_AUE_<name>_REQ. */
#define MPSW_TA_AUE_DEFINE_NUMBER(name, number, ...) constexpr SIGSELECT MPSW_TA_AUE_##name##_REQ = number;
MPSW_TA_AUE_REQUEST_LIST(MPSW_TA_AUE_DEFINE_NUMBER)
#undef MPSW_TA_AUE_DEFINE_NUMBER

/* A request's names, number and words, for what looks requests up by name
** or goes through them all. */
struct MpSwTaAueRequestName {
  const char *name;          /* without "MPSW_TA_AUE_" and "_REQ": "CREATE_DEVICE" */
  const char *fullName;      /* "MPSW_TA_AUE_CREATE_DEVICE_REQ" */
  SIGSELECT number;
  const char *fields;        /* the fixed words, blank-separated: "deviceSetFroId deviceType" */
  const char *elementFields; /* the words of one list element; "" for a request without a list */
};

#define MPSW_TA_AUE_NAME_ROW(name, number, fields, elementFields) \
  {#name, "MPSW_TA_AUE_" #name "_REQ", number, fields, elementFields},
inline constexpr MpSwTaAueRequestName MPSW_TA_AUE_REQUESTS[] = {MPSW_TA_AUE_REQUEST_LIST(MPSW_TA_AUE_NAME_ROW)};
#undef MPSW_TA_AUE_NAME_ROW

/* The number of blank-separated words a fields text names. */
constexpr size_t mpswTaAueWordCount(const char *names) {
  size_t count = 0;
  for (bool inWord = false; *names != '\0'; names++) {
    bool blank = *names == ' ';
    if (!blank && !inWord) count++;
    inWord = !blank;
  }
  return count;
}

constexpr size_t MPSW_TA_AUE_REQUEST_COUNT = sizeof MPSW_TA_AUE_REQUESTS / sizeof MPSW_TA_AUE_REQUESTS[0];
