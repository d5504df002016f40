// The chunk of an image element in project files: the element chunk (record
// and vertices) followed by an image block, a 16-byte block header, a
// 32-byte image header and the picture's RGB bytes, packed as a ZIP archive
// in memory with one entry or, when the compressed size is 0, raw.
//
// The image block comes from a file: every size it states is held to what
// the chunk still carries and to the largest picture accepted before any
// pixel memory is taken. A block that fails a check, or an archive that
// cannot be read, leaves the element in place without a picture.
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/zipstrm.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "elements/entityImage.h"
#include "elements/imageFile.h"
#include "model/debug_log.h"
#include "model/elements/entityChunkFormat.h"
#include "model/files/projectChunkIO.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_util.h"

namespace {

constexpr uint32_t IMAGE_BLOCK_VERSION = 1;
constexpr size_t IMAGE_HEADER_SIZE = 32;
constexpr uint32_t IMAGE_BITS_PER_PIXEL = 24;
constexpr uint32_t PICTURE_CORNER_FLAG = 0x20;
// Deflate packs at most 1032 bytes into one; an archive claiming more is
// no archive this writer made.
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;
constexpr uint64_t ARCHIVE_SLACK = 4096;

// The picture's RGB bytes as a ZIP archive with the one entry "i";
// false when no archive could be made.
bool zipPicture(const unsigned char *rgb, size_t size, std::vector<uint8_t> *archive) {
    wxLogNull quiet;
    wxMemoryOutputStream memory;
    {
        wxZipOutputStream zip(memory, 9);
        if (!zip.PutNextEntry("i", wxDateTime::Now())) return false;
        if (size && !zip.WriteAll(rgb, size)) return false;
        if (!zip.CloseEntry() || !zip.Close()) return false;
    }
    const wxFileOffset length = memory.GetLength();
    if (length <= 0 || uint64_t(length) > UINT32_MAX) return false;
    try {
        archive->resize(size_t(length));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return memory.CopyTo(archive->data(), size_t(length)) == size_t(length);
}

// Fills rgb (expected bytes, zeroed) from the first entry of the archive:
// as many bytes as the entry holds, at most expected. False when the
// archive has no readable first entry or its data are damaged.
bool unzipPicture(const uint8_t *archive, size_t size, unsigned char *rgb, size_t expected) {
    wxLogNull quiet;
    wxMemoryInputStream memory(archive, size);
    wxZipInputStream zip(memory);
    std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
    if (!entry) return false;
    size_t wanted = expected;
    const wxFileOffset entrySize = entry->GetSize();
    if (entrySize >= 0 && uint64_t(entrySize) < expected) wanted = size_t(entrySize);
    size_t got = 0;
    while (got < wanted) {
        zip.Read(rgb + got, wanted - got);
        const size_t n = zip.LastRead();
        if (n == 0) break;
        got += n;
    }
    if (got != wanted) return false;
    // The entry's checksum is tested when its end is read: one byte more.
    unsigned char beyond;
    zip.Read(&beyond, 1);
    return zip.GetLastError() != wxSTREAM_READ_ERROR;
}

// The image header as it lies in the file.
struct imageHeader {
    uint32_t width, height, bits, flags;
    int8_t brightness, contrast, red, green, blue, gamma;
    uint32_t compressedSize;
};

imageHeader decodeImageHeader(const uint8_t *at) {
    imageHeader h;
    h.width = ruvo_util_get_be32(at);
    h.height = ruvo_util_get_be32(at + 4);
    h.bits = ruvo_util_get_be32(at + 8);
    h.flags = ruvo_util_get_be32(at + 12);
    h.brightness = int8_t(at[16]);
    h.contrast = int8_t(at[17]);
    h.red = int8_t(at[18]);
    h.green = int8_t(at[19]);
    h.blue = int8_t(at[20]);
    h.gamma = int8_t(at[21]);
    h.compressedSize = ruvo_util_get_be32(at + 24);
    return h;
}

void encodeImageHeader(uint8_t *at, uint32_t width, uint32_t height, uint32_t flags, const int8_t corrections[6],
                       uint32_t compressedSize) {
    std::memset(at, 0, IMAGE_HEADER_SIZE);
    ruvo_util_put_be32(at, width);
    ruvo_util_put_be32(at + 4, height);
    ruvo_util_put_be32(at + 8, IMAGE_BITS_PER_PIXEL);
    ruvo_util_put_be32(at + 12, flags);
    for (int i = 0; i < 6; ++i) at[16 + i] = uint8_t(corrections[i]);
    ruvo_util_put_be32(at + 24, compressedSize);
}

}  // namespace

int entityImage::writeChunk(chunkWriter &out, const char *tag) {
    const size_t chunkStart = out.size();
    const int result = entityBase::writeChunk(out, tag);

    uint32_t width = 0, height = 0;
    std::vector<uint8_t> archive;
    std::vector<uint8_t> raw;
    {
        ruvoMutexLocker lock(imageMutex);
        if (sourceImage && sourceImage->IsOk() && sourceImage->GetData()) {
            width = uint32_t(sourceImage->GetWidth());
            height = uint32_t(sourceImage->GetHeight());
            const size_t size = size_t(width) * height * 3;
            if (!zipPicture(sourceImage->GetData(), size, &archive) || archive.empty()) {
                archive.clear();
                try {
                    raw.assign(sourceImage->GetData(), sourceImage->GetData() + size);
                } catch (const std::bad_alloc &) {
                    width = height = 0;  // nothing to store: the chunk holds no picture
                }
            }
        }
    }
    const std::vector<uint8_t> &data = archive.empty() ? raw : archive;
    const int8_t corrections[6] = {int8_t(brightness),  int8_t(contrast),   int8_t(redFactor),
                                   int8_t(greenFactor), int8_t(blueFactor), int8_t(gamma)};
    uint8_t header[IMAGE_HEADER_SIZE];
    encodeImageHeader(header, width, height, imageFlags, corrections, uint32_t(archive.size()));
    const uint64_t blockLength = uint64_t(IMAGE_HEADER_SIZE) + data.size();
    putElementBlockHeader(out, IMAGE_BLOCK_VERSION, blockLength > UINT32_MAX ? UINT32_MAX : uint32_t(blockLength));
    out.put(header, sizeof(header));
    if (!data.empty()) out.put(data.data(), data.size());
    // The chunk's length now covers the element body and the image block.
    out.endChunk(chunkStart + CHUNK_HEADER_SIZE);
    return result;
}

uint32_t entityImage::readChunk(chunkCursor &in, int *okOut, projectData *projectPtr, entityGroup *group) {
    int okLocal = 0;
    int &ok = okOut ? *okOut : okLocal;
    const size_t start = in.position();
    auto consumed = [&] { return static_cast<uint32_t>(in.position() - start); };

    entityBase::readChunk(in, &ok, projectPtr, group);
    if (!ok) return consumed();
    ok = 0;

    // Older files carry the rectangle once; the picture's own rectangle
    // starts as the same.
    if (pointCount == 2 && geometry) {
        drvx_point *points = drvx_geom_realloc(geometry, 4);
        if (points) {
            geometry = points;
            geometry[2] = geometry[0];
            geometry[3] = geometry[1];
            geometry[2].flags = geometry[3].flags = PICTURE_CORNER_FLAG;
            pointCount = 4;
            updateOutput(true, false, false);
        }
    }

    uint32_t version = 0, blockLength = 0;
    if (!readElementBlockHeader(in, &version, &blockLength)) return consumed();
    const uint8_t *headerBytes = in.take(IMAGE_HEADER_SIZE);
    if (!headerBytes) {
        writeLog(5, "Project file: image header of %s runs past its chunk", static_cast<const char *>(name.utf8_str()));
        return consumed();
    }
    const imageHeader h = decodeImageHeader(headerBytes);
    imageFlags = h.flags;
    brightness = h.brightness;
    contrast = h.contrast;
    gamma = h.gamma;
    redFactor = uint8_t(h.red);
    greenFactor = uint8_t(h.green);
    blueFactor = uint8_t(h.blue);

    const uint64_t pixels = uint64_t(h.width) * h.height;
    const uint64_t expected = pixels * (IMAGE_BITS_PER_PIXEL / 8);
    const uint64_t stated = blockLength >= IMAGE_HEADER_SIZE ? blockLength - IMAGE_HEADER_SIZE : 0;
    const uint64_t stored = h.compressedSize ? h.compressedSize : expected;
    const char *refusal = nullptr;
    if (pixels == 0)
        refusal = "holds no picture";
    else if (h.bits != IMAGE_BITS_PER_PIXEL)
        refusal = "has a pixel depth other than 24 bits";
    else if (h.width > INT32_MAX || h.height > INT32_MAX || pixels > uint64_t(IMAGE_FILE_MAX_PIXELS))
        refusal = "is larger than a picture may be";
    else if (blockLength < IMAGE_HEADER_SIZE || stated > in.remaining() || stored > stated)
        refusal = "states more picture data than its chunk holds";
    else if (h.compressedSize && expected > uint64_t(h.compressedSize) * DEFLATE_MAX_RATIO + ARCHIVE_SLACK)
        refusal = "states more pixels than its archive can hold";
    if (refusal) {
        writeLog(5, "Project file: the image block of %s %s (%u x %u, %u bits, %u bytes)",
                 static_cast<const char *>(name.utf8_str()), refusal, h.width, h.height, h.bits, h.compressedSize);
        return consumed();
    }

    const uint8_t *data = in.take(size_t(stored));
    std::unique_ptr<wxImage> picture(new (std::nothrow) wxImage());
    if (!data || !picture || !picture->Create(int(h.width), int(h.height), true) || !picture->GetData()) {
        writeLog(5, "Project file: no memory for the %u x %u picture of %s", h.width, h.height,
                 static_cast<const char *>(name.utf8_str()));
        return consumed();
    }
    if (h.compressedSize == 0) {
        std::memcpy(picture->GetData(), data, size_t(expected));
    } else if (!unzipPicture(data, size_t(stored), picture->GetData(), size_t(expected))) {
        writeLog(5, "Project file: the picture archive of %s cannot be read",
                 static_cast<const char *>(name.utf8_str()));
        return consumed();
    }

    const bool placed = geometry && pointCount >= 4;
    if (placed) {
        ruvoMutexLocker lock(imageMutex);
        delete sourceImage;
        sourceImage = picture.release();
        renderedImage.reset();
        imageChanged = true;
        outputValid = 0;
    } else if (setImage(picture.release(), false) != RUVO_OK) {
        // A picture without a rectangle in its chunk spans its own size.
        return consumed();
    }
    render(true);
    updateOutput(true, true, false);
    ok = 1;
    return consumed();
}
