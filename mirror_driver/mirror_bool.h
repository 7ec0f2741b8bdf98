/*
** TRUE and FALSE as the driver's units return them.
*/
#pragma once

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
