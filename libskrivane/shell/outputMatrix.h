// The output correction matrix: the marking engine applies it to every
// point it sends to a scanner head (null: identity). The named commands of
// the output-matrix scope create, change and release it.
#pragma once

#include "drvx/drvx_types.h"

extern drvx_matrix *g_outMtx;

// g_outMtx, created as identity when missing; null when out of memory.
drvx_matrix *ensureOutMtx();
