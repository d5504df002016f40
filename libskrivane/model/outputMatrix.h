// The global output matrix applied to every point sent to a head (null:
// identity); released when the devices close. The marking engine sets it,
// the pictures turn with it.
// The mark dialog changes it while a run or the pilot reads it: it is
// created, changed and released only with outMtxLock held, and read only
// through copyOutMtx.
#pragma once

#include <mutex>

#include "drvx/drvx_types.h"

extern drvx_matrix *g_outMtx;
extern std::mutex outMtxLock;
void ensureOutMtx();  // with outMtxLock held
// A copy of the output matrix taken under outMtxLock; false when there is none.
bool copyOutMtx(drvx_matrix *out);
