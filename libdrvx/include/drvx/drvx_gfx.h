/* Colour processing of packed 24-bit RGB images (3 bytes a pixel, red first,
 * rows without padding): brightness, contrast, gamma and per-channel
 * offsets. No state is kept between calls, so calls may run in parallel. */
#ifndef DRVX_GFX_H
#define DRVX_GFX_H

#include "drvx_types.h"

/* The colour settings a caller keeps per image and hands to
 * drvx_gfx_process_colours. Brightness and the offsets are added to 0..255
 * channel values; contrast and gamma run from -100 to 100, 0 meaning none. */
typedef struct drvx_colour_params {
    int brightness;
    int contrast;
    int gamma;
    int red;
    int green;
    int blue;
} drvx_colour_params;

/* Writes width x height processed pixels from in to out (may be in); RUVO_OK, RUVO_ERROR_INVALID_INPUT for NULL. */
DRVX_API int drvx_gfx_process_colours(uint8_t *out, const uint8_t *in, uint32_t width, uint32_t height, int brightness,
                                      int contrast, int gamma, int red, int green, int blue);

#endif
