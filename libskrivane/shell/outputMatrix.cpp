/*
 * Keeps one shared matrix, made on demand; failed creation is retried.
 */
#include "shell/outputMatrix.h"

#include "drvx/drvx_matrix.h"

drvx_matrix *g_outMtx = nullptr;

drvx_matrix *ensureOutMtx() {
    if (!g_outMtx) g_outMtx = drvx_matrix_create();
    return g_outMtx;
}
