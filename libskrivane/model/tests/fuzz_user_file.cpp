// Hostile user files: the parser must answer every input with a state and
// never read outside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/files/userFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<userFileAccount> accounts;
    userFileState state = parseUserFile(data, size, &accounts);
    if (state != USER_FILE_ACCOUNTS && !accounts.empty()) __builtin_trap();
    if (accounts.size() > size / USER_RECORD_SIZE) __builtin_trap();
    return 0;
}
