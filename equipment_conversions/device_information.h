/*
** Device information: the FRO ids of the devices of device sets, read from
** the device table ecdevdevicedata_4, for GET_DEVICE_INFO.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"

/* The most device FRO ids a record can hold. */
constexpr int32_t DEV_INFO_MAX_DEVICES = 10;

/* For each of the n sets fills one record of 1 + maxDevices words in
** records: the set's FRO id and its devices' FRO ids, highest first, the
** rest 0; a set without devices leaves all its words 0. TRUE also when the
** device table does not exist (the records are then untouched); FALSE when
** a check or query failed, or maxDevices is not 0 to DEV_INFO_MAX_DEVICES
** (records filled before keep their content). */
BOOL ecGetDevices(DbClientEnvironment *dbEnv, char *reason, int32_t n, int32_t maxDevices, const int32_t *setFroIds,
                  int32_t *records);
