/* The chief header of libdrvx: every family of the drvx_* interface. */
#ifndef DRVX_H
#define DRVX_H

#include "drvx/drvx_types.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_clip.h"
#include "drvx/drvx_clip2.h"

#endif
