/*
** The module's request table: one row per request whose table service
** exists, in any order (request_service.h says how a row is written and
** what each request's service is called with). A request without a row is
** answered with result 1.
*/
#include "request_service.h"

const MpSwAueRequestDescriptor mpswAueRequestTable[] = {
    {nullptr, nullptr, {}}, /* end of the table */
};
