/*
 * Looks up a numeric result code in a constant table and returns its translated message, with the
 * caller's context in front where the matching row asks for it. The table holds plain English;
 * translate runs on the matching row at each call, so no translated text is kept between calls. A
 * code with no row still yields a message, one that shows the number.
 */
#include "hostkit/errorCodeText.h"

#include "model/resource_bundle.h"
#include "ruvo_error.h"

namespace {

struct errorEntry {
    int code;
    const char *text;
    bool prefix;  // the caller's context goes in front
};

// The search runs from the top and stops at the first match, so a second row for the same code
// would never be reached. Each text goes to translate exactly as written here, so a changed
// wording also changes what is looked up.
const errorEntry kErrorTexts[] = {
    {RUVO_ERROR_NO_CONNECTION, "Could not access required connection!", false},
    {RUVO_ERROR_NO_DEVICE, "Could not access required device!", false},
    {RUVO_ERROR_NOT_SUPPORTED, "Requested feature is not supported by plug-in!", false},
    {RUVO_ERROR_NO_MORE_DATA, "No more data available!", true},
    {RUVO_ERROR_INVALID_IO, "Requested IO is not supported by plug-in!", false},
    {RUVO_ERROR_NO_RESOURCES, "Could not allocate required resources!", false},
    {RUVO_ERROR_AUTHENTICATION, "Authentication failed, username/password did not match!", false},
    {RUVO_ERROR_UNDEFINED, "An undefined error occurred, operation could not be finished!", false},
    {RUVO_ERROR_CONVERSION, "Conversion error, the given data have an illegal format and can't be converted!", false},
    {RUVO_ERROR_NO_MEMORY, "Could not allocate enough memory!", false},
    {RUVO_ERROR_BUSY, "Operation is still in progress, can't accept new data!", false},
    {RUVO_ERROR_RECEIVE, "Could not receive data, transfer was interrupted or timeout occured!", false},
    {RUVO_ERROR_TRANSMIT, "Could not transmit data, transfer was interrupted or timeout occured!", false},
    {RUVO_ERROR_PROTOCOL, "Protocol error, invalid data could not be handled", false},
    {RUVO_ERROR_INVALID_INPUT, "Invalid input data or invalid input data format could not be handled by Plug-In",
     false},
    {RUVO_ERROR_CREATE_FILE, "Could not create file, saving of data failed!", true},
    {RUVO_ERROR_OPEN_FILE, "Could not open file, reading of data failed!", true},
    {RUVO_ERROR_WRITE_FILE, "Could not write data into file, complete saving of data failed!", true},
    {RUVO_ERROR_READ_FILE, "Could not read from file completely, loading of data failed!", true},
    {RUVO_ERROR_MISSING_LIBRARY,
     "A DLL required to operate the hardware is missing. It is available from the vendor and should be placed in "
     "WINDOWS\\system32 or WINDOWS\\SysWOW64!",
     false},
    {RUVO_ERROR_UNKNOWN_FORMAT, "Could not recognise file format, loading failed!", true},
    {RUVO_ERROR_STOPPED, "Operation was stopped!", false},
    {RUVO_ERROR_OUT_OF_RANGE, "Data are out of valid range!", true},
    {RUVO_ERROR_INTERLOCK, "Interlock/Emergency stop triggered, all operations stopped!", false},
    {RUVO_ERROR_ELEMENT_NOT_FOUND, "Referenced element could not be found!", false},
    {RUVO_ERROR_MAINTENANCE_DUE, "Maintenance is overdue!", false},
    {RUVO_ERROR_NO_CORRECTION_TABLE, "Could not find or access required correction table!", false},
    {RUVO_ERROR_INVALID_GEOMETRY, "Invalid or corrupt data, operation can't be executed with this geometry!", false},
    {RUVO_ERROR_UNSUPPORTED_VARIANT, "Unsupported variant of file format, loading canceled!", true},
    {RUVO_ERROR_UNKNOWN_INPUT, "Input data are unknown and can't be processed!", true},
};

}  // namespace

wxString errorCodeText(int code, const wxString &context) {
    for (const errorEntry &e : kErrorTexts) {
        if (e.code != code) continue;
        wxString text = translate(e.text);
        // An empty context is dropped so that the message doesn't open with a bare colon. For
        // RUVO_ERROR_OPEN_FILE and the context "a.dxf" the result is "a.dxf", a colon, a line
        // break and the translated text; the context itself is not translated here.
        if (e.prefix && !context.empty()) return context + ":\n" + text;
        return text;
    }
    // The pattern is translated before the number goes in, so the text looked up is the same for
    // every code; a translation must keep the one %d.
    return wxString::Format(translate("An unknown error occured (%d)"), code);
}
