// Scanner bitmaps to the heads: each served head gets its part of the
// rendered image; later heads only the pixels no earlier head marked.
#include "drvx/drvx_matrix.h"
#include "elements/entityImage.h"
#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "marking/penSwitch.h"
#include "marking/scannerBitmap.h"
#include "model/debug_log.h"
#include "model/elements/entityBase.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_device.h"

namespace {

// The rendering through the hook when one is installed, else the image
// element's own rendering.
bool renderedImageOf(entityBase *element, scannerBitmapImage *image, std::shared_ptr<const wxImage> &keep) {
    // When the hook is installed its answer is final and keep stays empty, so the pixels' lifetime
    // is then the hook's matter and not held here.
    if (scannerBitmapCalls.renderedImage) return scannerBitmapCalls.renderedImage(element, image);
    auto *picture = dynamic_cast<entityImage *>(element);
    if (!picture) return false;
    keep = picture->getRenderedImage();
    if (!keep || !keep->IsOk()) return false;
    image->width = keep->GetWidth();
    image->height = keep->GetHeight();
    // A bare pointer into the picture's own buffer: it stays valid only while keep holds the
    // picture, so keep must outlive each use of image.
    image->rgb = keep->GetData();
    image->resolution = picture->pixelsPerMm;
    image->flags = picture->imageFlags;
    return true;
}

}  // namespace

// Works part by part, and the order on a head is fixed: mask, wait for trigger, pen control block,
// position, grey values. A block that can't be allocated ends the run at once; what earlier parts
// have already sent is not taken back.
int dataProcessing::sendScannerBitmap(projectData *project, entityBase *element, const scannerBitmapImage &image) {
    if (!project || !element) return RUVO_ERROR_INVALID_INPUT;
    const int pen = element->record.pens[0];
    const penData *pen0 = headPen(0, pen);
    // Head 0's pen decides for all heads. Zero power counts as nothing to mark, and as this comes
    // before the image check, a missing picture is no error for such a pen.
    if (!pen0 || pen0->power == 0) return RUVO_OK;
    if (!image.rgb || image.width <= 0 || image.height <= 0) return RUVO_ERROR_INVALID_INPUT;

    const projectSettings &s = project->settings;
    bool served[SKRV_MAX_HEADS] = {};
    scannerBitmapArea areas[SKRV_MAX_HEADS] = {};
    for (int i = 0; i < SKRV_MAX_HEADS; ++i) {
        served[i] = m_heads[i] && i < SKRV_HEAD_COUNT && project->cardState[i] > 0;
        areas[i] = scannerBitmapArea{s.fieldOffsetX[i], s.fieldOffsetY[i], s.fieldSizeX[i], s.fieldSizeY[i]};
    }
    for (const scannerBitmapPart &part : planScannerBitmap(image, served, areas, SKRV_MAX_HEADS)) {
        const int i = part.head;
        if (part.hasMask) {
            ruvoBinHead *mask = createBitmapMaskBlock(part);
            if (!mask) return RUVO_ERROR_NO_MEMORY;
            setBinValue(m_heads[i], mask);
            ruvo_util_release_bin_data(mask);
        }
        // The last head is remembered even when its flag asks for no wait, so only a change of
        // head counts. With parts for heads 0, 1, 1 and head 0 last, a wait can go out just once,
        // before the first part of head 1.
        if (m_multiHead && i != m_lastTriggerHead) {
            if (s.multiheadFlags[i] & 0x8) {
                const int r = sendWaitTriggerBlock(i, 0);
                if (r != RUVO_OK) return r;
            }
            m_lastTriggerHead = i;
        }
        // This head may lack the pen although head 0 has it. The control block then goes out
        // without pen fields, and the position block gets a spot size of 0.
        const penData *headPenData = headPen(i, pen);
        m_headHasData[i] = true;
        m_wantedPen[i] = pen;
        ruvoBinHead *ctrl = allocVectorBlock(0, 0, false, element->record.flags);
        if (!ctrl) return RUVO_ERROR_NO_MEMORY;
        if (headPenData)
            fillVectorPenFields(RUVO_BIN_DATA(ctrl), headPenData, false, s.jumpSpeedMin[i], s.markSpeedMin[i]);
        m_currentPen[i] = m_wantedPen[i];
        setBinValue(m_heads[i], ctrl);
        ruvo_util_release_bin_data(ctrl);

        // The position is made from the whole image and the head's field, while the grey block
        // below also takes the part.
        ruvoBinHead *pos = createBitmapPosBlock(image, areas[i], headPenData ? headPenData->spotSize : 0);
        if (!pos) return RUVO_ERROR_NO_MEMORY;
        setBinValue(m_heads[i], pos);
        ruvo_util_release_bin_data(pos);

        ruvoBinHead *grey = createBitmapGreyBlock(image, part, headPenData);
        if (!grey) return RUVO_ERROR_NO_MEMORY;
        setBinValue(m_heads[i], grey);
        ruvo_util_release_bin_data(grey);
        writeLog(3, "scanner bitmap part %dx%d at %d,%d to head %d", part.width, part.height, part.left, part.top, i);
    }
    return RUVO_OK;
}

int dataProcessing::sendScannerBitmap(projectData *project, entityBase *element) {
    if (!project || !element) return RUVO_ERROR_INVALID_INPUT;
    // Tested here as well as in the overload, so that an element whose pen is off is never
    // rendered for nothing.
    const penData *pen0 = headPen(0, element->record.pens[0]);
    if (!pen0 || pen0->power == 0) return RUVO_OK;
    scannerBitmapImage image;
    std::shared_ptr<const wxImage> rendering;  // kept alive while the blocks are made
    bool have = renderedImageOf(element, &image, rendering);
    if (!have) {
        // One attempt at rendering, then the picture is asked for once more; if it is still
        // missing, the call fails instead of looping.
        if (auto *img = dynamic_cast<entityImage *>(element)) img->render(false);
        have = renderedImageOf(element, &image, rendering);
    }
    if (!have) return RUVO_ERROR_INVALID_INPUT;
    // Without a turn the output matrix's scaling and translation place the
    // bitmap's corner. A turn is already in the rendered picture, turned
    // about its centre: that centre goes where the matrix takes it, so the
    // bitmap stays with the vectors the matrix turns about another point.
    double px = element->cornerTopLeft.x, py = element->cornerTopLeft.y;
    drvx_matrix outMatrix;
    // Without an output matrix the element's own corner is used unchanged.
    if (copyOutMtx(&outMatrix)) {
        const bool turned = outMatrix.e[1] != 0.0 || outMatrix.e[4] != 0.0;
        // The resolution is a divisor below, so a turned picture without one takes the scaling
        // branch.
        if (turned && image.resolution > 0.0) {
            const drvx_point centre{(element->cornerTopLeft.x + element->cornerBottomRight.x) / 2.0,
                                    (element->cornerTopLeft.y + element->cornerBottomRight.y) / 2.0, 0.0, 0};
            drvx_point moved{};
            drvx_matrix_multiply_point(&outMatrix, &centre, &moved);
            // Half the picture's size in mm leads from the centre back to the top left corner; y
            // grows upwards, hence the plus for the top. At 10 pixels per mm, 200 x 100 pixels are
            // 20 x 10 mm, so a centre at 50,30 gives the corner 40,35.
            px = moved.x - image.width / image.resolution / 2.0;
            py = moved.y + image.height / image.resolution / 2.0;
        } else {
            double sx, sy, sz, tx, ty, tz;
            drvx_matrix_get_scaling(&outMatrix, &sx, &sy, &sz);
            drvx_matrix_get_translation(&outMatrix, &tx, &ty, &tz);
            // Scale first, then shift: x = 10 with scaling 2 and translation 5 lands at 25.
            px = px * sx + tx;
            py = py * sy + ty;
        }
    }
    image.left = px;
    image.top = py;
    return sendScannerBitmap(project, element, image);
}
