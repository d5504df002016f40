/* The chief header of libdrvx: every family of the drvx_* interface. */
#ifndef DRVX_H
#define DRVX_H

#include "drvx/drvx_calib.h"
#include "drvx/drvx_curve.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_clip.h"
#include "drvx/drvx_clip2.h"
#include "drvx/drvx_corr.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_geom_poly.h"
#include "drvx/drvx_geom_reduce.h"
#include "drvx/drvx_geom_shape.h"
#include "drvx/drvx_geom_slice.h"
#include "drvx/drvx_gfx.h"
#include "drvx/drvx_line.h"
#include "drvx/drvx_line_pattern.h"
#include "drvx/drvx_matrix.h"
#include "drvx/drvx_prcg.h"
#include "drvx/drvx_types.h"
#include "drvx/drvx_util.h"
#include "drvx/drvx_vec.h"

#endif
