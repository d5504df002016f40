// The camera behind the top view: a video plug-in opened for the canvas, a
// capture thread that fetches its frames into the live image, and the stop
// that ends that thread before the plug-in closes.
#include <wx/menu.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "canvas/DrawCanvas.h"
#include "canvas/viewPainter.h"
#include "elements/entityLiveImage.h"
#include "marking/ExternalIOLib.h"
#include "marking/dataProcessing.h"
#include "marking/vision/visionRecords.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/error_text.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_msgbox.h"
#include "ruvo_thread.h"
#include "model/engine_init_data.h"
#include "model/shellCommands.h"
#include "model/shellViews.h"

std::atomic<bool> videoFrozen{false};

namespace {

constexpr int kMinFrameIntervalMs = 40;
constexpr int kFrozenPollMs = 500;
constexpr uint32_t kCaptureCallbackId = 9;
// A source that answers so many frame requests in a row, over at least so
// long, without a frame delivers none: capture ends and the user is told,
// rather than the ticked Start Video claiming a camera that shows nothing.
// A single missed frame is passed over.
constexpr int kNoFrameRequests = 3;
constexpr int64_t kNoFrameMs = 2000;


void uncheckStartItem() {
    if (wxMenuItem *item = shellCommands().startVideoItem()) item->Check(false);
}

}  // namespace

bool hasLiveCameraImage() { return activeLiveImage.load() != nullptr; }

void DrawCanvas::setCaptureClock(captureClock clock, captureSleep sleep) {
    m_captureClock = std::move(clock);
    m_captureSleep = std::move(sleep);
}

void DrawCanvas::startVideo(wxWindow *parent) {
    stopVideo();
    projectData *p = project;
    if (!p) return;
    // With manual activation the camera waits for the user's check.
    wxMenuItem *startItem = shellCommands().startVideoItem();
    if ((p->settings.settingsFlags & 0x10) && startItem && !startItem->IsChecked()) {
        if (switcher) shellCommands().updateVisionMenu(true);
        return;
    }
    const wxString name = readTextField(p->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES);
    ExternalIOLib *lib = nullptr;
    if (videoLibs && !name.empty())
        for (ExternalIOLib *l = videoLibs->getLib(true); l; l = videoLibs->getLib(false)) {
            if (l->getCapabilities() < 0) continue;
            if (l->isLibName(name)) {
                lib = l;
                break;
            }
        }
    // Without the plug-in the camera stays off; the project's calibration
    // and taught fiducial stay too, so that the next save keeps them.
    if (!lib || !lib->ruvo_create_instance2) return;
    void *instance = lib->ruvo_create_instance2(0);
    if (!instance) {
        ruvoMessageBox(nullptr, isMessageBoxEnabled(init),
                       translate("Video controller could not be accessed, image capture not possible!"),
                       translate("Warning"), wxOK | wxICON_EXCLAMATION, parent);
        uncheckStartItem();
        return;
    }
    if (lib->ruvo_set_io_callback) lib->ruvo_set_io_callback(instance, pluginIOCallback, kCaptureCallbackId);
    if (p->deviceBlocks[DEVICE_BLOCK_VIDEO] && lib->ruvo_set_loaded_data)
        lib->ruvo_set_loaded_data(instance, p->deviceBlockSizes[DEVICE_BLOCK_VIDEO], p->deviceBlocks[DEVICE_BLOCK_VIDEO]);
    const int r = lib->ruvo_init ? lib->ruvo_init(instance) : RUVO_ERROR_FUNCTION_MISSING;
    if (r != RUVO_OK) {
        errorSource source{lib->getHandle(), lib->getPath()};
        showErrorBox(r, &source, instance, parent, wxString());
        if (lib->ruvo_exit) lib->ruvo_exit(instance);
        if (lib->ruvo_delete_instance) lib->ruvo_delete_instance(instance);
        uncheckStartItem();
        return;
    }
    uint16_t interval = 0;
    std::memcpy(&interval, p->deviceRuntime.videoCapture.section, sizeof interval);
    m_frameIntervalMs = interval < kMinFrameIntervalMs ? kMinFrameIntervalMs : interval;
    m_videoLib = lib;
    m_videoInstance = instance;
    ++m_captureGeneration;
    if (!m_captureWake) m_captureWake = ruvo_thread_signal_create();
    if (!m_frameMutex) m_frameMutex = ruvo_thread_mutex_create();
    m_captureRunning = true;
    m_captureThread = ruvo_thread_create(&DrawCanvas::videoCaptureLoop, this);
    if (!m_captureThread) {
        m_captureRunning = false;
        closeVideoDevice();
        uncheckStartItem();
        return;
    }
    if (switcher) shellCommands().updateVisionMenu(true);
}

int DrawCanvas::videoCaptureLoop(void *arg) {
    auto *self = static_cast<DrawCanvas *>(arg);
    ExternalIOLib *lib = self->m_videoLib;
    void *instance = self->m_videoInstance;
    projectData *p = self->project;
    // Set before the thread started and not changed while it runs.
    const captureClock clock = self->m_captureClock ? self->m_captureClock : captureClock(steadyMilliseconds);
    const captureSleep sleep = self->m_captureSleep ? self->m_captureSleep
                                                    : [self](int ms) { ruvo_thread_signal_wait(self->m_captureWake, ms); };
    const int interval = self->m_frameIntervalMs;
    const unsigned generation = self->m_captureGeneration;
    // A fetch starts no earlier than an interval after the one before, however
    // long fetching took, so that the interval is the shortest time between
    // two frames.
    int64_t due = std::numeric_limits<int64_t>::min();
    // Since when and how often in a row the source gave no frame; a frozen
    // or suspended cycle asks for none and starts the count again.
    int64_t lastFrameAt = clock();
    int missed = 0;
    while (self->m_captureRunning) {
        if (videoFrozen || imageCaptureSuspended) {
            sleep(kFrozenPollMs);
            missed = 0;
            lastFrameAt = clock();
            continue;
        }
        const int64_t now = clock();
        if (now < due) {
            sleep(int(std::min<int64_t>(due - now, interval)));
            continue;
        }
        due = now + interval;
        ruvoBinHead *frame = nullptr;
        const int r = lib->ruvo_get_bin_value ? lib->ruvo_get_bin_value(instance, 0, &frame) : RUVO_ERROR_FUNCTION_MISSING;
        if (r != RUVO_OK && ++missed >= kNoFrameRequests && now - lastFrameAt >= kNoFrameMs) {
            // The GUI thread ends capture; this thread asks for no more.
            self->CallAfter([self, generation, r] { self->endCaptureWithoutFrames(generation, r); });
            break;
        }
        if (r == RUVO_OK) {
            missed = 0;
            lastFrameAt = now;
            entityLiveImage *live = self->m_liveImage;
            if (!live) {
                live = new (std::nothrow) entityLiveImage(self->init, p, nullptr);
                if (live) {
                    live->newUiParameters();
                    self->m_liveImage = live;
                    activeLiveImage = live;
                    // The menu belongs to the GUI thread.
                    self->CallAfter([self] {
                        if (self->switcher) shellCommands().updateVisionMenu(true);
                    });
                }
            }
            if (live) {
                // The capture area is dragged in the window under the data
                // lock; the two locks are never held together here, as the
                // window takes them in either order.
                double area[4];
                {
                    ruvoMutexLocker data(p->dataMutex);
                    const projectSettings &s = p->settings;
                    area[0] = s.imageCaptureX / 1000.0;
                    area[1] = s.imageCaptureY / 1000.0;
                    area[2] = s.imageCaptureWidth / 1000.0;
                    area[3] = s.imageCaptureHeight / 1000.0;
                }
                live->lock();
                // The project's calibration cuts and corrects the frame; a
                // frame it cannot correct leaves the previous picture.
                ruvoBinHead *corrected = correctProjectFrame(p, live, frame);
                {
                    // A selected live picture sits in the element tree, which
                    // the window reads: a frame changes the element's points
                    // or matrix only when the area or the matrix changed, and
                    // then under the tree's lock. The output is made here
                    // once, for the first frame; later the window refreshes
                    // it (below).
                    ruvoMutexLocker tree(p->entityMutex);
                    if (corrected) live->setFrame(corrected, area[0], area[1], area[2], area[3]);
                    if (!live->output) live->refreshOutput(true, false);
                }
                if (corrected && corrected != frame) ruvo_util_release_bin_data(corrected);
                if (lib->ruvo_release_bin_data) lib->ruvo_release_bin_data(instance, 0);
                // A new frame has already dropped the rendering (a frame not
                // taken leaves the picture and its rendering as they were);
                // the element's output is not touched again for it.
                // A fiducial search waits for a picture: the rendered one.
                if (projectFiducialRequested(p)) {
                    live->render(false);
                    ruvoBinHead *picture = live->getRenderedBinData();
                    recogniseProjectFiducial(p, picture);
                    ruvo_util_release_bin_data(picture);
                }
                live->unlock();
                // One repaint queued at a time, however fast the frames come.
                if (!self->m_repaintQueued.exchange(true))
                    self->CallAfter([self] {
                        self->m_repaintQueued = false;
                        if (entityLiveImage *shown = self->m_liveImage) {
                            ruvoMutexLocker tree(self->project->entityMutex);
                            if (!shown->outputValid) shown->refreshOutput(true, false);
                        }
                        // The view keeps its drawing in a cache: the frame
                        // shows only once the cache is drawn again.
                        self->refreshView(false);
                    });
            } else if (lib->ruvo_release_bin_data) {
                lib->ruvo_release_bin_data(instance, 0);
            }
        }
    }
    return RUVO_OK;
}

void DrawCanvas::stopVideo() {
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (sel) {
        childIterator it;
        entityBase *first = sel->getChild(true, &it);
        if (first && first->type == ENTITY_TYPE_LIVE_IMAGE) {
            {
                ruvoMutexLocker lock(project->entityMutex);
                sel->forgetChildren();
                sel->resetBoundingBox();
            }
            if (switcher) shellViews().selectElement(nullptr, false, false);
        }
    }
    if (!m_videoLib) return;
    if (switcher) shellCommands().updateVisionMenu(false);
    endCapture();
    refreshView(false);  // the picture goes from the view's cache too
}

void DrawCanvas::endCaptureWithoutFrames(unsigned generation, int code) {
    // A stop or a new start since then has dealt with that capture.
    if (!m_videoLib || generation != m_captureGeneration) return;
    // The reason is read while the plug-in can still give its own text.
    errorSource source{m_videoLib->getHandle(), m_videoLib->getPath()};
    wxString name;
    const wxString reason = getErrorText(code, &source, m_videoInstance, wxString(), &name);
    writeLog(1, "Video capture stopped: the source delivered no frame (code %d)", code);
    if (switcher) shellCommands().updateVisionMenu(false);
    endCapture();
    uncheckStartItem();
    if (switcher) shellCommands().updateVisionMenu(true);
    refreshView(false);
    const wxString what = translate("The camera delivers no picture, so the video capture was stopped.");
    ruvoMessageBox(nullptr, isMessageBoxEnabled(init), (name.empty() ? wxString() : name + ":\n") + what + "\n" + reason,
                   translate("Error"), wxOK | wxICON_ERROR, this);
}

void DrawCanvas::endCapture() {
    m_captureRunning = false;
    // The thread is woken from its sleep and joined: the plug-in closes only
    // when nothing can call it any more.
    ruvo_thread_signal_send(m_captureWake);
    if (m_captureThread) {
        ruvo_thread_join(m_captureThread, nullptr);
        ruvo_thread_release(m_captureThread);
        m_captureThread = nullptr;
    }
    closeVideoDevice();
}

void DrawCanvas::closeVideoDevice() {
    if (m_videoLib && m_videoInstance && m_videoLib->ruvo_exit) m_videoLib->ruvo_exit(m_videoInstance);
    activeLiveImage = nullptr;
    delete m_liveImage.exchange(nullptr);
    if (m_videoLib && m_videoInstance && m_videoLib->ruvo_delete_instance)
        m_videoLib->ruvo_delete_instance(m_videoInstance);
    m_videoInstance = nullptr;
    m_videoLib = nullptr;
}
