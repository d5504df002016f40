// The value slot of a key/value list. Every key a host passes (start keys,
// command names, element and pen keys) is followed by exactly one 8-byte
// value: an int, a pointer or a text. The slot is always taken as one 64-bit
// word and read as the key demands, so that a host on x86-64 works whether it
// passed an int or a pointer.
#pragma once

#include <wx/string.h>

#include <cstdarg>
#include <cstdint>

#include "ruvo_unicode.h"

typedef uint64_t valueSlot;

// Takes the next value slot of a variable argument list.
#define SKRV_VALUE_SLOT(args) va_arg((args), uint64_t)

// The low 32 bits as a signed int.
inline int32_t slotInt(valueSlot slot) { return static_cast<int32_t>(static_cast<uint32_t>(slot)); }
// The low 32 bits as an unsigned int.
inline uint32_t slotUnsigned(valueSlot slot) { return static_cast<uint32_t>(slot); }
// The low 16 bits.
inline uint16_t slotU16(valueSlot slot) { return static_cast<uint16_t>(slot); }
// The low byte.
inline uint8_t slotByte(valueSlot slot) { return static_cast<uint8_t>(slot); }

// The slot as a pointer (null when the host passed null).
template <typename T>
inline T *slotPointer(valueSlot slot) {
    return reinterpret_cast<T *>(static_cast<uintptr_t>(slot));
}

// The slot as a zero-terminated text in 8-bit characters; "" for null.
inline wxString slotAscii(valueSlot slot) { return ruvo_unicode_charToStringASCII(slotPointer<const char>(slot)); }
// The slot as a zero-terminated UTF-8 text; "" for null.
inline wxString slotUtf8(valueSlot slot) { return ruvo_unicode_charToStringUTF8(slotPointer<const char>(slot)); }
