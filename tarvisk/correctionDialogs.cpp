#include "correctionDialogs.h"

namespace tarvisk {

correctionDialogs &dialogEntries() {
    static correctionDialogs entries;
    return entries;
}

}  // namespace tarvisk
