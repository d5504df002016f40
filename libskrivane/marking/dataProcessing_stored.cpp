// Elements for the controller's own storage: an origin, the record the
// controller files the element under, its contours each followed by its
// hatch, or its point data, and an end block.
#include <cmath>
#include <vector>

#include "drvx/drvx_matrix.h"
#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "marking/deviceSettings.h"
#include "marking/penSwitch.h"
#include "marking/storedElement.h"
#include "model/debug_log.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_device.h"

namespace {

// Sends one element to one head in a fixed order: origin block, record, then point data or
// contours, and last an end block. sendStoredElement makes its checks and allocates the first two
// blocks before it sends anything, then hands the geometry to one of two helpers. sendStoredPoints
// gives points relative to the origin, while sendStoredContours cuts the output at the group ends
// and puts the matching hatch behind each contour. The head's current pen is kept up to date, so
// pen parameters go out only when the pen changes.
constexpr uint32_t kPointData = DRVX_POINT_PROPAGATE;  // 0x40: a point of point data
constexpr uint32_t kStoredDataCapability = 0x100;

// The first output point speaks for the whole element.
bool isPointData(const entityBase *e) { return e->output && e->pointCount > 0 && (e->output[0].flags & kPointData); }

}  // namespace

// False means that no block has gone to the head: each check that can return it stands before the
// first setBinValue.
bool dataProcessing::sendStoredElement(projectData *project, entityBase *element, bool secondCopy, int head) {
    if (!project || !element || head < 0 || head >= SKRV_MAX_HEADS || !m_heads[head]) return false;
    auto *primary = dynamic_cast<entityPrimary *>(element);
    // A second copy takes its record data, matrix and name from its parent, while the geometry and
    // the pen come from the element itself.
    entityBase *source = secondCopy && element->parent ? element->parent : element;
    if (!primary || !primary->inputElement) return false;
    if (!element->outputValid) element->updateOutput(true, false, false);
    if (!element->output || element->pointCount == 0) return false;

    ruvoBinHead *record = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_STOREDELEMENT, RUVO_STOREDELEMENT_DATA_SIZE);
    if (!record) return false;
    uint8_t *data = RUVO_BIN_DATA(record);
    int32_t w = 0, h = 0;
    if (!storedElementCalls.getDynData || storedElementCalls.getDynData(source, data, &w, &h) != RUVO_OK) {
        ruvo_util_release_bin_data(record);
        return false;
    }
    double sx = 1.0, sy = 1.0, sz = 1.0;
    if (source->matrix) drvx_matrix_get_scaling(source->matrix, &sx, &sy, &sz);

    // The sizes come back in thousandths, so a w of 12500 gives an x of 12.5 before the matrix is
    // applied.
    drvx_point origin{w / 1000.0, h / 1000.0, 0.0, 0};
    if (source->matrix) {
        drvx_point in = origin;
        drvx_matrix_multiply_point(source->matrix, &in, &origin);
    }
    // Set after the matrix, so it replaces whatever z the matrix gave.
    origin.z = element->cornerTopLeft.z;
    entityBase *input = primary->inputElement;
    // The input element writes into the same record after the source, so what it sets takes
    // precedence. With no size pointers passed, the origin stays as worked out above.
    if (input->uiParameters && (input->uiParameters->capabilities2 & kStoredDataCapability) &&
        storedElementCalls.getDynData)
        storedElementCalls.getDynData(input, data, nullptr, nullptr);

    // The origin vector, with the element's pen when the head has another one.
    const int pen = element->record.pens[0];
    const penData *p = headPen(head, pen);
    uint32_t flags = RUVO_CTRL_FLAG_MARKING;
    if (devset::cardByte(project, head, RUVO_SCANNER_INFO_CARD_KIND) == 3) flags |= RUVO_CTRL_FLAG_3D;
    ruvoBinHead *originBlock = allocVectorBlock(1, flags, false, element->record.flags);
    if (!originBlock) {
        ruvo_util_release_bin_data(record);
        return false;
    }
    setVectorPoint(originBlock, 0, origin.x, origin.y, origin.z);
    m_wantedPen[head] = pen;
    // Tool change and pen block go out before the origin block, which then carries the new pen's
    // values. Without pen data for the head this is skipped and m_currentPen stays as it was, so
    // the next element compares against the old pen.
    if (p && pen != m_currentPen[head]) {
        changeTool(head, pen);
        if (ruvoBinHead *penBlock = createPenParameterBlock(p)) {
            setBinValue(m_heads[head], penBlock);
            ruvo_util_release_bin_data(penBlock);
        }
        const projectSettings &s = project->settings;
        fillVectorPenFields(RUVO_BIN_DATA(originBlock), p, false, s.jumpSpeedMin[head], s.markSpeedMin[head]);
        m_currentPen[head] = pen;
    }
    setBinValue(m_heads[head], originBlock);
    ruvo_util_release_bin_data(originBlock);

    const std::string name = storedElementName(source->name, secondCopy);
    completeStoredElementRecord(data, name, sx, sy);
    setBinValue(m_heads[head], record);
    ruvo_util_release_bin_data(record);
    writeLog(3, "stored element \"%s\" to head %d", name.c_str(), head);

    if (isPointData(element)) {
        sendStoredPoints(project, element, &origin, head);
        // Attached elements use the same origin as their owner, so all the points stay in one
        // frame.
        if (entityGroup *attached = element->getSubElements()) {
            childIterator it;
            for (entityBase *a = attached->getChild(true, &it); a; a = attached->getChild(false, &it))
                sendStoredPoints(project, a, &origin, head);
        }
    } else {
        // The shadow copy carries the contours the controller keeps when the
        // plug-in made one; otherwise the element's own output does.
        entityBase *shadow = element->linkedElement;
        sendStoredContours(project, shadow && shadow->output && shadow->pointCount ? shadow : element, head);
    }
    // Flushed first, so that vector data still held for the head goes out ahead of the end block.
    flushHead(head);
    if (ruvoBinHead *end = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_STOREDEND, 0)) {
        setBinValue(m_heads[head], end);
        ruvo_util_release_bin_data(end);
    }
    return true;
}

// A contour ends at a point with DRVX_POINT_GROUP_END, so the output has to finish with such a
// point; points after the last one are not sent.
int dataProcessing::sendStoredContours(projectData *project, entityBase *element, int head) {
    if (!element || !element->output) return RUVO_OK;
    // The hatch hangs on the element the contours belong to: the shadow's
    // parent, or the element itself.
    entityBase *owner = element->parent && element->parent->linkedElement == element ? element->parent : element;
    entityGroup *attached = owner->getSubElements();
    std::vector<drvx_point> contour;
    int n = 0;
    for (uint32_t i = 0; i < element->pointCount; ++i) {
        contour.push_back(element->output[i]);
        if (!(element->output[i].flags & DRVX_POINT_GROUP_END)) continue;
        sendVectorData(project, element, head, contour.data(), int(contour.size()), element->record.pens[0], 0, true, 0,
                       0, 0, false, false, false);
        contour.clear();
        if (attached) {
            childIterator it;
            for (entityBase *a = attached->getChild(true, &it); a; a = attached->getChild(false, &it)) {
                auto *add = dynamic_cast<entityAdditional *>(a);
                // n counts the contours already finished and picks the hatch part of the same
                // number: the third contour, n = 2, takes blockStarts[2]. An attached element with
                // fewer parts is passed over.
                if (!add || !add->output || size_t(n) >= add->blockStarts.size()) continue;
                const int32_t start = add->blockStarts[size_t(n)];
                if (start < 0 || uint32_t(start) >= add->pointCount) continue;
                uint32_t end = uint32_t(start);
                while (end < add->pointCount && !(add->output[end].flags & DRVX_POINT_GROUP_END)) ++end;
                // Without a group end the search stops one past the last point, so it steps back
                // to keep the count inside the output. With a start of 10 and a group end at 14,
                // five points are sent.
                if (end == add->pointCount) --end;
                sendVectorData(project, element, head, add->output + start, int(end - uint32_t(start) + 1),
                               add->record.pens[0], 0, true, 0, 0, 0, false, false, false);
            }
        }
        // Contour and hatch must be out before the contour end, or they would be counted to the
        // next contour.
        flushHead(head);
        ruvoBinHead *contourEnd = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_CONTOUREND, 0);
        if (!contourEnd) return RUVO_ERROR_NO_MEMORY;
        setBinValue(m_heads[head], contourEnd);
        ruvo_util_release_bin_data(contourEnd);
        ++n;
    }
    return RUVO_OK;
}

void dataProcessing::sendStoredPoints(projectData *project, entityBase *element, const drvx_point *origin, int head) {
    if (!element || !element->output || !origin) return;
    std::vector<drvx_point> points;
    bool afterPoint = false;
    for (uint32_t i = 0; i < element->pointCount; ++i) {
        drvx_point p = element->output[i];
        // A stroke end right after a point of point data belongs to it.
        if (afterPoint && (p.flags & DRVX_POINT_LAST)) p.flags |= kPointData;
        // Read after the flag may have been added above, so a stroke end taken in this way counts
        // as point data too, and so does another stroke end right behind it. Other points are
        // dropped.
        afterPoint = (p.flags & kPointData) != 0;
        if (!afterPoint) continue;
        // Points are stored relative to the origin: an x of 30 with the origin at 12.5 becomes
        // 17.5.
        p.x -= origin->x;
        p.y -= origin->y;
        p.z -= origin->z;
        points.push_back(p);
    }
    if (!points.empty())
        sendVectorData(project, element, head, points.data(), int(points.size()), element->record.pens[0], 0, true, 0,
                       0, 0, false, false, false);
}
