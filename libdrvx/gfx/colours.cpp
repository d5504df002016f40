#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "drvx/drvx_gfx.h"

namespace {

// Exponent of the gamma curve: -100 flattens to 0.2, 100 steepens to 5.
float gammaExponent(int gamma) {
    if (gamma < 0) return 1.0f - (std::fabs(float(gamma)) / 100.0f) * 0.8f;
    return (float(gamma) / 100.0f) * 4.0f + 1.0f;
}

// The gamma curve sampled at the upper edge of each of the 256 input steps.
// It lives on the caller's stack so that calls with different gamma values
// can run at the same time.
void buildGammaTable(float exponent, float table[256]) {
    for (int i = 0; i < 256; ++i) {
        float v = std::pow(float(i + 1) * 0.00390625f, exponent) * 65535.0f + 0.5f;
        table[i] = std::clamp(v, 0.0f, 65535.0f) / 65535.0f;
    }
}

}  // namespace

int drvx_gfx_process_colours(uint8_t *out, const uint8_t *in, uint32_t width, uint32_t height, int brightness,
                             int contrast, int gamma, int red, int green, int blue) {
    if (width == 0 || height == 0) return RUVO_OK;
    if (!out || !in) return RUVO_ERROR_INVALID_INPUT;
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels > SIZE_MAX / 3) return RUVO_ERROR_INVALID_INPUT;

    float curve[256];
    buildGammaTable(gammaExponent(gamma), curve);
    const float c = (float(contrast) + 100.0f) / 100.0f;
    const float k = c * c;

    // Every output byte depends only on its input byte and channel, so the
    // whole processing is one look-up per byte.
    uint8_t lut[3][256];
    const int offsets[3] = {red, green, blue};
    for (int ch = 0; ch < 3; ++ch) {
        for (int v = 0; v < 256; ++v) {
            float value = ((curve[v] - 0.5f) * k + 0.5f) * 255.0f + float(brightness) + float(offsets[ch]);
            lut[ch][v] = uint8_t(std::clamp(value, 0.0f, 255.0f));
        }
    }

    const size_t bytes = size_t(pixels) * 3;
    for (size_t i = 0; i < bytes; i += 3) {
        out[i] = lut[0][in[i]];
        out[i + 1] = lut[1][in[i + 1]];
        out[i + 2] = lut[2][in[i + 2]];
    }
    return RUVO_OK;
}
