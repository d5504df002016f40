// A device plug-in stand-in that names itself and explains its own code 17.
#include <cstring>

extern "C" __attribute__((visibility("default"))) const char *ruvo_get_name(void) { return "Sim Laser \xC2\xB5"; }

extern "C" __attribute__((visibility("default"))) int ruvo_get_error_message(void *instance, int size, char *buffer) {
    if (!instance || size < 1) return 9;
    // Fills the whole buffer without a terminator: the host must stop at size.
    std::memset(buffer, 'E', static_cast<size_t>(size));
    std::memcpy(buffer, "Overheated ", 11);
    return 1;
}
