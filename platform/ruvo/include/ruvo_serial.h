/* Serial ports (termios). */
#ifndef RUVO_SERIAL_H
#define RUVO_SERIAL_H

#include "ruvo_error.h"
#include "ruvo_export.h"

typedef struct ruvoSerial ruvoSerial;

#define RUVO_SERIAL_PARITY_NONE 0
#define RUVO_SERIAL_PARITY_ODD 1
#define RUVO_SERIAL_PARITY_EVEN 2

/* Opens device (e.g. "/dev/ttyUSB0") raw with the given settings; *port
 * receives the handle. 1, 16 for bad settings, 19 when it cannot be opened. */
RUVO_API int ruvo_serial_open(const char *device, int baud, int dataBits, int parity, int stopBits,
                              ruvoSerial **port);
/* Writes all len bytes. 1, 14 on failure, 16 for bad arguments. */
RUVO_API int ruvo_serial_write(ruvoSerial *port, const void *data, int len);
/* Reads up to len bytes, waiting up to timeoutMs for the first; *got
 * receives the count. 1 (also with 0 bytes on time-out), 13 on failure. */
RUVO_API int ruvo_serial_read(ruvoSerial *port, void *data, int len, int timeoutMs, int *got);
/* Closes the port; NULL is ignored. */
RUVO_API void ruvo_serial_close(ruvoSerial *port);

/* The baud rates ruvo_serial_open accepts, ascending; *count (when not
 * NULL) receives how many. The array is the library's own and constant. */
RUVO_API const int *ruvo_serial_baud_rates(int *count);
/* The serial ports of this machine as device paths ("/dev/ttyUSB0" ...),
 * sorted, each followed by a newline, the whole zero-terminated, into names
 * of size bytes; *needed (when not NULL) receives the bytes the list takes
 * with its zero. 1; 27 when names is too small (nothing is written); 16
 * for a negative size or names NULL with a size. */
RUVO_API int ruvo_serial_list_ports(char *names, int size, int *needed);

#endif
