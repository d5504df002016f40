/*
 * Supplies the one kind description to the shared code, and checks or creates records against it.
 * A record passes its version and length tests before the kind's own validation sees it.
 */
#include "standin_kind.h"

#include "ruvo_error.h"

const standinKind &standinThisKind() {
    static const standinKind kind = standinMakeKind();
    return kind;
}

void standinStreamToScanhead(const standinRecordView &record, uint32_t offset, int32_t *head, int32_t *scanhead) {
    *head = -2;
    *scanhead = record.u8(offset);
}

void standinStreamToEveryHead(const standinRecordView &, int32_t *head, int32_t *scanhead) {
    *head = -1;
    *scanhead = -1;
}

int standinCheckRecord(const standinKind &kind, const uint8_t *data, uint32_t length, uint32_t *recordLength) {
    *recordLength = 0;
    // At least four bytes are needed whatever the kind's size, since both header words are read
    // next.
    if (!data || length < 4 || length < kind.size) return RUVO_ERROR_INVALID_INPUT;
    const standinRecordView header(data, length);
    const uint16_t version = header.be16(0);
    if (version < kind.minVersion || version > kind.version) return RUVO_ERROR_INVALID_INPUT;

    uint32_t lengthWord = header.be16(2);
    // On a little-endian host a length of 12 arrives as 0C 00, reads as 3072 in network order, and
    // is read again as 12.
    if (kind.lengthEitherOrder && lengthWord != kind.size) lengthWord = header.host16(2);
    if (kind.variableLength) {
        if (lengthWord < kind.size || lengthWord > length) return RUVO_ERROR_INVALID_INPUT;
    } else if (lengthWord != kind.size) {
        return RUVO_ERROR_INVALID_INPUT;
    }
    // The view ends at the record's own length, so surplus bytes from the caller stay out of the
    // kind's checks.
    const int rc = kind.validate ? kind.validate(standinRecordView(data, lengthWord)) : RUVO_OK;
    if (rc != RUVO_OK) return rc;
    *recordLength = lengthWord;
    return RUVO_OK;
}

std::vector<uint8_t> standinDefaultRecord(const standinKind &kind) {
    std::vector<uint8_t> record(kind.size, 0);
    standinPutBe16(record, 0, kind.version);
    standinPutBe16(record, 2, uint16_t(kind.size));
    if (kind.defaults) kind.defaults(record);
    return record;
}
