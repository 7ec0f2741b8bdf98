/*
** The database client's function table. A late start hook fetches it once
** from the database agent "Osa_dbAgent_proc"; every database call of the
** module goes through it afterwards.
*/
#pragma once

#include "database_api.h"
#include "te_handlers.h"

extern VirtaDbApi virtaDbApi;

/* The module's trace object of the database interface. */
extern TeObject *virtaDbiIfObject;

constexpr OSTIME VIRTA_DBAGENT_HUNT_MS = 1800000;

void VirtaDbAgent_fetchApi();
void VirtaPoly_init();

/* Callbacks of the database interface; nothing registers them. */
void VirtaPoly_errorCb(void *x, int32_t code);
void VirtaPoly_timeCb(uint32_t out[2]);
void poly_server_ready();
void VirtaPoly_logCb(int32_t m, int32_t kind, int32_t c, const char *text);
void VirtaPoly_idleCb1();
void VirtaPoly_idleCb2();
void VirtaPoly_idleCb3();
void VirtaPoly_idleCb4();
void VirtaPoly_idleCb5();
void VirtaPoly_idleCb6();
void VirtaPoly_idleCb7();
int32_t VirtaPoly_refuseCb();
