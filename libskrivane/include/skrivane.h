/* The exported interface of the engine library libskrivane. A host loads the
 * library, starts it with skrv_init_if, drives it, and ends it with
 * skrv_exit_if. Every function returns a RUVO_ERROR code unless it says
 * otherwise; no exception leaves the library. */
#ifndef SKRIVANE_H
#define SKRIVANE_H

#include <stdarg.h>

#include "ruvo_error.h"

#ifdef __cplusplus
#define SKRV_API extern "C" __attribute__((visibility("default")))
#else
#define SKRV_API __attribute__((visibility("default")))
#endif

/* Starts the engine with (ASCII key, 8-byte value) pairs ended by NULL;
 * *count receives the number of keys read. Returns 1 or a result code. */
SKRV_API int skrv_init_if(int *count, ...);
/* skrv_init_if with a prepared argument list. */
SKRV_API int skrv_init_if_list(int *count, va_list args);
/* Ends the engine and releases everything it holds; safe when not started. */
SKRV_API int skrv_exit_if(void);
/* 1 while the engine is started and its start-up has finished, else 0. */
SKRV_API int skrv_is_active(void);

#endif
