// Every vision function on image blocks whose headers, sizes and pixels come
// from the fuzzer: none may crash, hang or write outside a block.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drvx/drvx_calib.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_prcg.h"
#include "ruvo_util.h"

namespace {

struct Reader {
    const uint8_t *d;
    size_t n, i = 0;
    uint8_t u8() { return i < n ? d[i++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | u8();
        return v;
    }
};

constexpr uint32_t kSide = 48;

// A block as the parameters describe it; the data size is what is
// allocated, whatever the header claims. Pixels from the pixel part of the
// input, then a chessboard-like pattern so that the searches have something
// to find.
ruvoBinHead *makeBlock(Reader &r, Reader &pixels) {
    const uint8_t sel = r.u8();
    const uint8_t type = (sel & 0x80) ? r.u8() : RUVO_BIN_TYPE_IMAGE;
    const uint8_t subtype = (sel & 1) ? 1 : ((sel & 2) ? r.u8() : 17);
    uint32_t w, h;
    if (sel & 4) {
        w = r.u32();
        h = r.u32();
    } else {
        w = 1 + r.u8() % kSide;
        h = 1 + r.u8() % kSide;
    }
    const uint32_t bpp = subtype == 1 ? 3 : 1;
    int32_t size;
    if (sel & 8)
        size = int32_t(r.u32() % (kSide * kSide * 3 + 1));
    else
        size = int32_t(std::min<uint64_t>(uint64_t(w) * h * bpp, kSide * kSide * 3));
    ruvoBinHead *b = ruvo_util_alloc_bin_data(type, subtype, 0, size);
    if (!b) return nullptr;
    ruvo_util_put_be32(&b->param1, w);
    ruvo_util_put_be32(&b->param2, h);
    ruvo_util_put_be32(&b->param3, bpp * 8);
    uint8_t *px = RUVO_BIN_DATA(b);
    const size_t fromInput = std::min<size_t>(size_t(size), pixels.n - std::min(pixels.n, pixels.i));
    if (fromInput) std::memcpy(px, pixels.d + pixels.i, fromInput);
    pixels.i += fromInput;
    const uint32_t rowBytes = std::max<uint32_t>(1, std::min<uint32_t>(w, kSide) * bpp);
    for (size_t k = fromInput; k < size_t(size); ++k) {
        const size_t x = (k % rowBytes) / bpp, y = k / rowBytes;
        px[k] = ((x / 6 + y / 6) % 2) ? 220 : 30;
    }
    return b;
}

ruvoBinHead *copyBlock(const ruvoBinHead *b) {
    ruvoBinHead *c = ruvo_util_alloc_bin_data(b->type, b->subtype, 0, b->dataSize);
    if (c) std::memcpy(c, b, RUVO_BIN_HEAD_SIZE + size_t(b->dataSize));
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The first bytes are parameters, the rest pixels, so that a seed can
    // set every parameter and still feed its pixels.
    const size_t paramBytes = std::min<size_t>(size, 64);
    Reader r{data, paramBytes};
    Reader pixels{data + paramBytes, size - paramBytes};
    const uint8_t what = r.u8();
    ruvoBinHead *picture = makeBlock(r, pixels);
    ruvoBinHead *marked = makeBlock(r, pixels);
    if (!picture || !marked) {
        ruvo_util_release_bin_data(picture);
        ruvo_util_release_bin_data(marked);
        return 0;
    }

    if (what & 1) {
        uint32_t count = 0;
        drvx_point *dots = drvx_prcg_find_dots(picture, &count, marked, double(int8_t(r.u8())) / 16.0);
        const uint32_t side = uint32_t(std::sqrt(double(count)));
        drvx_prcg_scale_dots(dots, count, 100.0, 100.0, (what & 2) != 0);
        if (dots && side * side == count && side > 0) drvx_prcg_unrotate_dots(dots, side);
        drvx_geom_release(dots);
    }
    if (what & 4) {
        uint8_t record[DRVX_CALIB_RECORD_SIZE];
        for (auto &b : record) b = pixels.u8();
        if (what & 8) {
            uint32_t found = 0;
            drvx_calib_release_correction(
                drvx_calib_gen_correction(picture, 3 + r.u8() % 4, 3 + r.u8() % 4, record, &found));
        }
        cameraCalibrator *cal = drvx_calib_create_calibrator(record);
        ruvoBinHead *frame = copyBlock(picture);
        drvx_calib_start_calibrator(cal, frame);
        drvx_calib_start_calibrator(cal, frame);  // a corrected frame is a frame too
        ruvo_util_release_bin_data(frame);
        drvx_calib_release_calibrator(cal);
    }
    if (what & 16) {
        int32_t count = 0, flags = int32_t(r.u8()) << 4;
        const int32_t x0 = int8_t(r.u8()), y0 = int8_t(r.u8());
        prcgKeypoint *kp = drvx_prcg_gen_keypoints(picture, &count, &flags, x0, y0, x0 + r.u8(), y0 + r.u8());
        std::vector<prcgKeypoint> list(kp, kp + std::max(0, count));
        drvx_prcg_release_keypoints(kp);
        for (int extra = r.u8() % 4; extra > 0; --extra) {
            prcgKeypoint k;
            int32_t *f = &k.x;
            for (int i = 0; i < 7; ++i) f[i] = int32_t(r.u32());
            list.push_back(k);
        }
        prcgRecogniser *rec =
            drvx_prcg_create_recogniser(list.data(), int32_t(list.size()), flags | (r.u8() & 0x3F), picture, 0, 0);
        prcgResult res;
        drvx_prcg_start_recogniser(rec, marked, &res);
        drvx_prcg_start_recogniser(rec, picture, &res);
        drvx_prcg_release_recogniser(rec);
    }
    ruvo_util_release_bin_data(picture);
    ruvo_util_release_bin_data(marked);
    return 0;
}
