// Element chunks in project files. Every chunk is a four-character tag, a
// big-endian u32 length of the rest and that many bytes. The containers of
// primary elements ("ENTY") and groups ("ENTG") are written here; the body
// of one element's own chunk (record, plug-in save data, vertices) and its
// reader belong to the project file code, which fills in
// entityBase::writeChunk and entityBase::readChunk: until then an element
// chunk is written as an empty chunk and nothing is read.
#include <cstring>

#include "model/entityGroup.h"
#include "ruvo_util.h"

namespace {

// Writes tag and a zero length; the position of the length field, or -1.
long beginChunk(FILE *file, const char *tag) {
    if (!file || !tag || std::strlen(tag) < 4) return -1;
    std::fwrite(tag, 1, 4, file);
    const long at = std::ftell(file);
    uint8_t zero[4] = {0, 0, 0, 0};
    std::fwrite(zero, 1, 4, file);
    return at;
}

// Patches the length field at lengthAt with the bytes written after it.
void endChunk(FILE *file, long lengthAt) {
    if (!file || lengthAt < 0) return;
    std::fflush(file);
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    uint8_t length[4];
    ruvo_util_put_be32(length, static_cast<uint32_t>(end - lengthAt - 4));
    std::fseek(file, lengthAt, SEEK_SET);
    std::fwrite(length, 1, 4, file);
    std::fseek(file, 0, SEEK_END);
}

}  // namespace

int entityBase::writeChunk(FILE *file, const char *tag) {
    endChunk(file, beginChunk(file, tag));
    return RUVO_OK;
}

uint32_t entityBase::readChunk(FILE *, int *ok, projectData *, entityGroup *) {
    if (ok) *ok = 0;
    return 0;
}

int entityPrimary::writeChunk(FILE *file, const char *tag) {
    const long container = beginChunk(file, "ENTY");
    const int result = entityBase::writeChunk(file, tag ? tag : "ENTP");
    if (subElements) writeSubElements(file);
    if (type == ENTITY_TYPE_PRIMARY && inputElement) inputElement->writeChunk(file, "ENTI");
    if (hasImportSource) writeImportSource(file);
    endChunk(file, container);
    return result;
}

void entityPrimary::writeSubElements(FILE *file) {
    if (!subElements) return;
    for (entityBase *e : subElements->children) {
        if (e->type == ENTITY_TYPE_ADDITIONAL)
            e->writeChunk(file, "ENTA");
        else if (e->type == ENTITY_TYPE_POSTPROC)
            e->writeChunk(file, "ENTO");
    }
}

int entityPrimary::writeImportSource(FILE *) { return RUVO_OK; }

uint32_t entityPrimary::readImportSource(FILE *, int *ok) {
    if (ok) *ok = 0;
    return 0;
}

int entityGroup::writeChunk(FILE *file, const char *tag) {
    // An empty group written under a tag of its own is left out, except the
    // containers of slices and slice cleaners.
    if (children.empty() && tag && std::strncmp(tag, "ESLC", 4) != 0 && std::strncmp(tag, "ESCL", 4) != 0)
        return RUVO_OK;
    const long container = beginChunk(file, tag ? tag : "ENTG");
    const int result = entityBase::writeChunk(file, "DATA");
    for (entityBase *child : children) child->writeChunk(file, nullptr);
    writeSubElements(file);
    endChunk(file, container);
    return result;
}
