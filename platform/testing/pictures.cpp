/*
 * Encodes wxImage pictures as GIF or JPEG bytes in memory, to give tests image data of a chosen
 * kind. The GIF side writes the format by hand: pixels become palette indices, which are packed as
 * 9-bit codes without real compression. The JPEG side drives libjpeg and, for the ink variants,
 * first converts each RGB row to CMYK.
 */
#include "skrvtest/pictures.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include <jpeglib.h>

namespace skrvtest {

namespace {

// Low byte first, as GIF stores its numbers: 300 (0x012C) becomes 2C 01.
void le16(std::string &out, unsigned v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

// Codes least significant bit first, cut into sub-blocks of 255 bytes.
class codeWriter {
  public:
    // Fewer than 8 bits are left over between calls. Putting 256 and then 5 with 9 bits each emits
    // 00 and keeps one bit; the next call makes 5 * 2 + 1 = 11, emits 0B and keeps two bits.
    void put(unsigned code, int bits) {
        acc |= uint64_t(code) << held;
        held += bits;
        while (held >= 8) {
            bytes.push_back(uint8_t(acc));
            acc >>= 8;
            held -= 8;
        }
    }
    // Pads the last partial byte with zero bits. Each block starts with its length and a zero
    // length ends the list: 600 bytes give blocks of 255, 255 and 90.
    std::string blocks() {
        if (held > 0) bytes.push_back(uint8_t(acc));
        std::string out;
        for (size_t at = 0; at < bytes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - at);
            out += char(n);
            out.append(reinterpret_cast<const char *>(bytes.data() + at), n);
        }
        return out + '\0';
    }

  private:
    std::vector<uint8_t> bytes;
    uint64_t acc = 0;
    int held = 0;
};

}  // namespace

// Returns an empty string when the picture has more than 256 colours, since nothing is quantised.
// Palette indices follow the order in which colours first appear, row by row.
std::string gifOf(const wxImage &picture) {
    const int w = picture.GetWidth(), h = picture.GetHeight();
    const unsigned char *rgb = picture.GetData();
    std::map<uint32_t, unsigned> index;
    std::vector<unsigned> indices(size_t(w) * h);
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint32_t c = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        auto found = index.find(c);
        if (found == index.end()) {
            if (index.size() == 256) return std::string();
            found = index.emplace(c, unsigned(index.size())).first;
        }
        indices[i] = found->second;
    }
    std::string out = "GIF89a";
    le16(out, unsigned(w));
    le16(out, unsigned(h));
    out += char(0xF7);  // a global table of 256 colours
    out += '\0';
    out += '\0';
    // Entries beyond the colours in use stay black.
    std::string table(256 * 3, '\0');
    for (const auto &[colour, i] : index) {
        table[3 * i] = char(colour >> 16);
        table[3 * i + 1] = char(colour >> 8);
        table[3 * i + 2] = char(colour);
    }
    out += table;
    out += ',';
    le16(out, 0);
    le16(out, 0);
    le16(out, unsigned(w));
    le16(out, unsigned(h));
    out += '\0';
    out += char(8);  // the smallest code size
    codeWriter codes;
    // After a clear code each literal but the first adds an entry; 254 of
    // them keep the table below 512 entries, so every code keeps 9 bits.
    for (size_t i = 0; i < indices.size(); ++i) {
        // Code 256 clears the table and 257 ends the data. 254 literals add 253 entries, numbered
        // 258 to 510.
        if (i % 254 == 0) codes.put(256, 9);
        codes.put(indices[i], 9);
    }
    codes.put(257, 9);
    out += codes.blocks();
    out += ';';
    return out;
}

std::string jpegOf(const wxImage &picture, jpegKind kind) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself; buffer and size are final only after
    // jpeg_finish_compress, and the caller must free the buffer.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    const bool inks = kind != jpegKind::progressive;
    cinfo.image_width = JDIMENSION(picture.GetWidth());
    cinfo.image_height = JDIMENSION(picture.GetHeight());
    cinfo.input_components = inks ? 4 : 3;
    cinfo.in_color_space = inks ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset the file's
    // colour space and the Adobe marker, so the changes for each kind must follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (kind == jpegKind::progressive) jpeg_simple_progression(&cinfo);
    if (kind == jpegKind::ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (kind == jpegKind::cmykNoMarker) cinfo.write_Adobe_marker = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    const unsigned char *rgb = picture.GetData();
    std::vector<JSAMPLE> row(size_t(picture.GetWidth()) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned char *in = rgb + size_t(cinfo.next_scanline) * picture.GetWidth() * 3;
        JSAMPROW out = const_cast<JSAMPROW>(in);
        if (inks) {
            for (int x = 0; x < picture.GetWidth(); ++x) {
                const int c = 255 - in[3 * x], m = 255 - in[3 * x + 1], y = 255 - in[3 * x + 2];
                // Moves half of the shared ink into black: RGB 55, 105, 155 gives c, m, y = 200,
                // 150, 100, so k = 50 and the inks are 150, 100, 50, 50. Inverted they are stored
                // as 105, 155, 205, 205.
                const int k = std::min(c, std::min(m, y)) / 2;
                const int ink[4] = {c - k, m - k, y - k, k};
                // Adobe's marker goes with inverted samples.
                for (int i = 0; i < 4; ++i)
                    row[4 * size_t(x) + i] = JSAMPLE(kind == jpegKind::cmykNoMarker ? ink[i] : 255 - ink[i]);
            }
            out = row.data();
        }
        jpeg_write_scanlines(&cinfo, &out, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char *>(buffer), size);
    free(buffer);
    return bytes;
}

}  // namespace skrvtest
