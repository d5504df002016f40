/* Conversions between wxString and the text encodings of records and of the
 * exported interfaces: 8-bit text ("ASCII"), UTF-8, UTF-16BE and UTF-32BE.
 *
 * Readers stop at the first zero unit or after the given maximum; -1 means
 * "up to the zero" and is only for text known to be terminated. Malformed
 * input never fails a reader: it becomes U+FFFD.
 *
 * Writers never write outside the buffer, never cut a UTF-8 sequence or a
 * UTF-16 surrogate pair, and fill the rest of the buffer with zeros. The
 * 8-bit and UTF-8 writers fill C strings (always terminated); the UTF-16BE
 * and UTF-32BE writers fill fixed record fields of fieldChars units, which a
 * text of exactly fieldChars units fills without a terminator unless
 * terminate is set. 8-bit text is Latin-1: characters above U+00FF are
 * written as '?'. */
#ifndef RUVO_UNICODE_H
#define RUVO_UNICODE_H

#include <wx/string.h>

#include "ruvowx_export.h"

/* Text of 8-bit characters (Latin-1), at most maxBytes bytes; NULL gives "". */
RUVOWX_API wxString ruvo_unicode_charToStringASCII(const char *text, int maxBytes = -1);
/* Writes text as 8-bit characters into buffer of size bytes, zero-terminated
 * and zero-padded; returns the characters written (0 for NULL or size < 1). */
RUVOWX_API int ruvo_unicode_stringToCharASCII(const wxString &text, char *buffer, int size);

/* Text of UTF-8 bytes, at most maxBytes bytes; NULL gives "". */
RUVOWX_API wxString ruvo_unicode_charToStringUTF8(const char *text, int maxBytes = -1);
/* Writes text as UTF-8 into buffer of size bytes, zero-terminated and
 * zero-padded, whole sequences only; returns the bytes written before the
 * terminator (0 for NULL or size < 1). */
RUVOWX_API int ruvo_unicode_stringToCharUTF8(const wxString &text, char *buffer, int size);

/* Text of a UTF-16BE field of at most maxChars 16-bit units; NULL gives "". */
RUVOWX_API wxString ruvo_unicode_charToStringUTF16BE(const void *field, int maxChars = -1);
/* Writes text into a UTF-16BE field of fieldChars units (2 x fieldChars
 * bytes), zero-padded; with terminate at most fieldChars - 1 units so that a
 * zero unit follows; returns the units written (0 for NULL or fieldChars < 1). */
RUVOWX_API int ruvo_unicode_stringToCharUTF16BE(const wxString &text, void *field, int fieldChars,
                                                bool terminate = false);

/* Text of a UTF-32BE field of at most maxChars 32-bit units; NULL gives "". */
RUVOWX_API wxString ruvo_unicode_charToStringUTF32BE(const void *field, int maxChars = -1);
/* Writes text into a UTF-32BE field of fieldChars units (4 x fieldChars
 * bytes), zero-padded; with terminate at most fieldChars - 1 characters;
 * returns the characters written (0 for NULL or fieldChars < 1). */
RUVOWX_API int ruvo_unicode_stringToCharUTF32BE(const wxString &text, void *field, int fieldChars,
                                                bool terminate = false);

/* Converts UTF-16BE text (at most srcChars units) into zero-terminated,
 * zero-padded 8-bit text in dst of dstSize bytes; dst may be src itself (the
 * conversion then runs in place); returns the characters written. */
RUVOWX_API int ruvo_unicode_utf16BEToASCII(const void *src, int srcChars, char *dst, int dstSize);

#endif
