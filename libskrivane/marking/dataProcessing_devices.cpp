// Opening the configured devices in their fixed order, and closing them.
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/window.h>

#include <cstring>

#include "drvx/drvx_matrix.h"
#include "marking/ExternalIOLib.h"
#include "marking/dataProcessing.h"
#include "marking/deviceSettings.h"
#include "marking/markingServices.h"
#include "model/debug_log.h"
#include "model/error_text.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_msgbox.h"
#include "ruvo_thread.h"
#include "model/engine_init_data.h"

// The kind constants of the plug-ins are passed unchanged to the project's settings lookups and
// compared with what these return. Both sets must therefore have equal numbers, and a difference
// stops the build here instead of selecting the wrong device at run time.
static_assert(DEVICE_PLUGIN_SCANNER == RUVO_DEVICE_KIND_SCANNER && DEVICE_PLUGIN_MOTION == RUVO_DEVICE_KIND_MOTION &&
                  DEVICE_PLUGIN_VIDEO == RUVO_DEVICE_KIND_VIDEO && DEVICE_PLUGIN_LASER == RUVO_DEVICE_KIND_LASER &&
                  DEVICE_PLUGIN_ZSHIFTER == RUVO_DEVICE_KIND_ZSHIFTER &&
                  DEVICE_PLUGIN_PROCESS == RUVO_DEVICE_KIND_PROCESS,
              "the project's device kinds are the plug-ins' kinds");

// Takes the address of the caller's pointer so that it can be set to null after the delete. A
// second call on the same pointer then does nothing, which the error paths need:
// failOpenWithCode() closes the window and then calls failOpen(), which closes it again.
void closeProgressWindow(wxWindow **window) {
    if (!window || !*window) return;
    (*window)->Close(false);
    delete *window;
    *window = nullptr;
}

// The caller must hold the mutex. It is released around the pulse because a progress dialog
// handles pending events there, and a handler may need the same mutex. It is held again on return,
// but whatever it protects may have changed in between. Without a window the mutex is not touched.
void pulseProgressWindow(wxWindow *window, ruvoMutex *mutex) {
    if (!window) return;
    ruvo_thread_mutex_unlock(mutex);
    if (auto *dialog = dynamic_cast<wxProgressDialog *>(window)) dialog->Pulse(wxEmptyString);
    ruvo_thread_mutex_lock(mutex);
}

namespace {

// Gives the error box the library handle and path that belong to a failing device. With no device,
// or one without a library, the result stays as constructed.
errorSource sourceOf(const pluginProcessingData *device) {
    errorSource src;
    if (device && device->library) {
        src.library = device->library->getHandle();
        src.libraryName = device->library->getPath();
    }
    return src;
}

}  // namespace

// Pulses the progress window (a device may have left a text for it) and
// tells whether the user let the opening go on.
bool dataProcessing::pulseOpen(wxWindow **progress, const wxString &text) {
    // Stays true without a window, or with one that is no wxProgressDialog, so an opening that
    // shows no such dialog cannot be cancelled here.
    bool keepGoing = true;
    if (progress && *progress) {
        wxString message = text;
        {
            // The text is written by handleCallback() under the same mutex, possibly from a
            // plug-in's thread. It is taken and cleared in one step, so a device's text is passed
            // to one pulse and the next one falls back to the caller's text.
            std::lock_guard<std::mutex> lock(m_statusLock);
            if (!m_openStatusText.empty()) message = m_openStatusText;
            m_openStatusText.clear();
        }
        // Pulse() answers false once the user has pressed cancel.
        if (auto *dialog = dynamic_cast<wxProgressDialog *>(*progress)) keepGoing = dialog->Pulse(message);
    }
    return checkOpenCancelled(keepGoing, progress);
}

// When it returns false, the whole opening has already been undone: window, open mutex, devices
// and the global engine pointer. The callers just return false themselves and must not touch a
// device afterwards.
bool dataProcessing::checkOpenCancelled(bool keepGoing, wxWindow **progress) {
    if (keepGoing) return true;
    closeProgressWindow(progress);
    // This member holds the address of the opening caller's pointer. While it is set,
    // handleCallback() accepts status texts for the window, so it is cleared together with the
    // window.
    m_progressWindow = nullptr;
    ruvoMessageBox(this, isMessageBoxEnabled(m_initData), translate(wxT("Operation cancelled!")),
                   translate(wxT("Error")), wxOK | wxICON_INFORMATION, m_parentWindow);
    // The exchange makes sure the mutex is unlocked once, and just when this opening still holds
    // it. It must happen before closeDevices(), which waits for reports under way: a report
    // blocked on this mutex could not end, and the closing would sit out its full time limit.
    if (m_opening.exchange(false)) ruvo_thread_mutex_unlock(m_openMutex);
    closeDevices(nullptr, false, false);
    // Cleared after the closing, and just if no other engine has taken the place meanwhile. Later
    // reports then find no engine and return.
    if (dataProcessingPtr == this) __atomic_store_n(&dataProcessingPtr, nullptr, __ATOMIC_SEQ_CST);
    return false;
}

// Common way out for a failed opening. An empty message skips the box, for callers that have shown
// their own error. With outputsOff the marking-ready outputs of the open heads are switched off
// before closing; failures while the heads are still being opened pass false, later ones true.
void dataProcessing::failOpen(wxWindow **progress, const wxString &message, bool outputsOff, bool warning) {
    closeProgressWindow(progress);
    m_progressWindow = nullptr;
    if (!message.empty())
        ruvoMessageBox(this, isMessageBoxEnabled(m_initData), translate(message),
                       translate(warning ? wxT("Warning") : wxT("Error")),
                       wxOK | (warning ? wxICON_WARNING : wxICON_ERROR), m_parentWindow);
    writeLog(5, "openDevices() failed: %s", static_cast<const char *>(message.utf8_str()));
    // A failure during axis referencing arrives with m_opening already false and the mutex already
    // released, so the exchange prevents a second unlock.
    if (m_opening.exchange(false)) ruvo_thread_mutex_unlock(m_openMutex);
    closeDevices(nullptr, outputsOff, false);
    if (dataProcessingPtr == this) __atomic_store_n(&dataProcessingPtr, nullptr, __ATOMIC_SEQ_CST);
}

// For errors reported by a plug-in as a code. The box must come before failOpen(), because the
// error text is looked up with the device's library and instance, and failOpen() deletes both the
// device and its slot entry.
void dataProcessing::failOpenWithCode(wxWindow **progress, int code, pluginProcessingData *device, bool outputsOff) {
    closeProgressWindow(progress);
    m_progressWindow = nullptr;
    writeLog(5, "openDevices() failed with %d", code);
    errorSource src = sourceOf(device);
    showErrorBox(code, &src, device ? device->instance : nullptr, m_parentWindow, wxString());
    failOpen(progress, wxString(), outputsOff);
}

// False means that the path was needed but the head is missing or its library takes no
// configuration. In modes other than 4 and 16 there is nothing to set, which counts as success.
bool dataProcessing::setWriteDataPath(const wxString &path, int head, bool numbered) {
    if (m_openMode != 4 && m_openMode != 16) return true;
    pluginProcessingData *device = getHead(head);
    if (!device || !device->library->ruvo_set_config_data) return false;
    // The suffix keeps several heads from getting the same path: path "out" with head 1 and
    // numbered set gives "out_1".
    wxString value = numbered ? wxString::Format(wxT("%s_%d"), path, head) : path;
    device->library->ruvo_set_config_data(device->instance, "ruvo_write_data_path", value.utf8_str());
    return true;
}

// An empty value is not sent, so the plug-in keeps what it has; the result is still true. False is
// kept for a missing head or a library without the configuration entry.
bool dataProcessing::setDeviceConfigString(const wxString &value, int head, const char *name) {
    pluginProcessingData *device = getHead(head);
    if (!device || !device->library->ruvo_set_config_data) return false;
    if (!value.empty()) device->library->ruvo_set_config_data(device->instance, name, value.utf8_str());
    return true;
}

void dataProcessing::setHybridMode(int value, int head) {
    pluginProcessingData *device = getHead(head);
    if (!device || !device->library->ruvo_set_config_data) return;
    // The configuration entry takes text, so the number is printed. The longest 32-bit value,
    // -2147483648, needs 11 characters and the terminator, which fits.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    device->library->ruvo_set_config_data(device->instance, "ruvo_hybrid_mode", text);
}

namespace {

// Registers the callback, hands over the stored configuration and opens the
// instance; the result of ruvo_init (1 without the entry).
int initDevice(pluginProcessingData *device, uint32_t callbackId, const projectData *project, uint32_t kind,
               int index) {
    ExternalIOLib *lib = device->library;
    // The order matters: the callback comes first so that reports made during ruvo_init have
    // somewhere to go, and the stored block comes before ruvo_init so that the device starts with
    // it. The id encodes kind and index, which handleCallback() decodes again.
    if (lib->ruvo_set_io_callback) lib->ruvo_set_io_callback(device->instance, pluginIOCallback, callbackId);
    uint32_t size = 0;
    const void *block = devset::storedBlock(project, kind, index, &size);
    if (block && lib->ruvo_set_loaded_data) lib->ruvo_set_loaded_data(device->instance, size, block);
    return lib->ruvo_init ? lib->ruvo_init(device->instance) : RUVO_OK;
}

// A process controller keeps its value table ready once it is initialised;
// one that offers none, or a block of the wrong kind or size, leaves the
// slot without values rather than showing what a short block left behind.
void fetchProcessInfoTable(pluginProcessingData *device, uint8_t *table) {
    // Clearing first means that each early return below leaves a table of zeros.
    std::memset(table, 0, RUVO_PROCESS_INFO_SIZE);
    ExternalIOLib *lib = device->library;
    if (!lib->ruvo_get_bin_value) return;
    ruvoBinHead *block = nullptr;
    if (lib->ruvo_get_bin_value(device->instance, RUVO_IO_PROCESS_INFO, &block) != RUVO_OK || !block) return;
    // A longer block is accepted, but just the first RUVO_PROCESS_INFO_SIZE bytes are copied; a
    // shorter one would make the copy read past its end.
    if (block->type == RUVO_BIN_TYPE_STRUCT && block->subtype == RUVO_BIN_SUBTYPE_STRUCT_PROCESSINFO &&
        block->dataSize >= RUVO_PROCESS_INFO_SIZE)
        std::memcpy(table, RUVO_BIN_DATA(block), RUVO_PROCESS_INFO_SIZE);
    else
        writeLog(3, "process controller's value table refused (type %d, subtype %d, %d bytes)", block->type,
                 block->subtype, block->dataSize);
    // The block belongs to the plug-in and goes back whether its content was taken or refused.
    if (lib->ruvo_release_bin_data) lib->ruvo_release_bin_data(device->instance, RUVO_IO_PROCESS_INFO);
}

// Null covers both a missing list and a name without a usable library. The callers differ in what
// they make of it: for heads and process controllers it ends the opening, for lasers, Z-shifters
// and motion controllers the device is left out.
ExternalIOLib *findLibrary(ExternalIOLibs *list, const wxString &name) {
    return list ? list->findUsable(name) : nullptr;
}

}  // namespace

// Opens heads, then lasers and Z-shifters for the heads in headMask, and in mode 0 also process
// and motion controllers, whose axes may then be referenced. Last, stale reports are dropped and
// the ready outputs raised. Each device is stored in its slot before it is checked, so that a
// failure can close everything opened so far. False without project data changes nothing; any
// other false comes after a complete close.
bool dataProcessing::openDevices(wxWindow **progress, int mode, const wxString &progressText,
                                 const wxString &writeDataPath, const wxString &correctionFile, uint32_t headMask,
                                 engineInitData *init) {
    if (!m_projectData) return false;
    // A null argument keeps the data of an earlier opening.
    if (init) m_initData = init;
    projectData *project = m_projectData;
    const projectSettings &settings = project->settings;

    // The engine is reachable before the first callback is registered, so
    // that no report of a device that is opening is dropped.
    __atomic_store_n(&dataProcessingPtr, this, __ATOMIC_SEQ_CST);
    m_opening = true;
    // Held until the last device is initialised. Reports from other threads wait for it in
    // pluginIOCallback(), so they do not meet half-filled device slots.
    ruvo_thread_mutex_lock(m_openMutex);
    m_multiHead = false;
    // A previous closeDevices() leaves this set, and as long as it is set pluginIOCallback() drops
    // each report.
    m_closing = false;
    for (auto *motion : m_motion)
        if (motion)
            for (bool &r : motion->referenced) r = false;
    // An address in the caller's scope, so it has to be cleared again before this method returns,
    // on success as well as on failure.
    m_progressWindow = progress;
    m_openMode = mode;

    // Heads.
    int openedHeads = 0;
    for (int n = 0; n < SKRV_MAX_HEADS; ++n) {
        // Bit n selects head n: a mask of 0x5 opens heads 0 and 2.
        if (!(headMask & (1u << n))) continue;
        if (!pulseOpen(progress, progressText)) return false;
        // The first selected head without a recorded scanner ends the loop, so heads after a gap
        // in the records are not opened. For head 0 a missing record is an error, because nothing
        // can be marked without it.
        if (devset::recordedKind(project, RUVO_DEVICE_KIND_SCANNER, n) != RUVO_DEVICE_KIND_SCANNER) {
            if (n == 0) {
                failOpen(progress, wxT("No scanner controller card configured, laser marking not possible!"), false);
                return false;
            }
            break;
        }
        wxString name = devset::pluginName(project, RUVO_DEVICE_KIND_SCANNER, n);
        if (name.empty()) continue;
        ExternalIOLib *lib = findLibrary(scannerControllerLibs, name);
        if (!lib) {
            failOpen(progress,
                     wxT("Configured scanner controller card could not be found, laser marking not possible!"), false);
            return false;
        }
        // Stored before the instance is checked, so that closeDevices() finds and deletes it if
        // the access failed.
        m_heads[n] = new pluginScannerProcessingData(lib, uint32_t(mode));
        if (!m_heads[n]->instance) {
            failOpen(progress, wxT("Scanner controller card could not be accessed, laser marking not possible!"),
                     false);
            return false;
        }
        pluginProcessingData *head = m_heads[n];
        if (lib->ruvo_set_io_callback)
            lib->ruvo_set_io_callback(head->instance, pluginIOCallback, IO_CALLBACK_HEAD + n);
        uint32_t size = 0;
        const void *block = devset::storedBlock(project, RUVO_DEVICE_KIND_SCANNER, n, &size);
        if (block && lib->ruvo_set_loaded_data) lib->ruvo_set_loaded_data(head->instance, size, block);
        // The first head opened gets the plain path and later ones a suffix. With heads 0 and 1
        // and path "job" the files are named "job" and "job_1".
        setWriteDataPath(writeDataPath, n, openedHeads > 0);
        // These settings have to reach the plug-in before ruvo_init. Their results are not needed:
        // a library without the configuration entry is opened without them.
        setDeviceConfigString(correctionFile, n, "ruvo_correction_file_path");
        setDeviceConfigString(m_initData ? m_initData->ifHead[n] : wxString(), n, "ruvo_communication_interface");
        // Bit 17 of the flags, moved down to give 0 or 1: a flag word of 0x20000 sends "1".
        setHybridMode((settings.settingsFlags >> 17) & 1, n);
        int result = lib->ruvo_init ? lib->ruvo_init(head->instance) : RUVO_OK;
        if (result != RUVO_OK) {
            failOpenWithCode(progress, result, head, false);
            return false;
        }
        // Start of the operating time that closeDevices() adds to the maintenance record.
        head->openTime = nowSeconds();
        ++openedHeads;
        if (lib->ruvo_set_num_value)
            for (double v : {1.0, 2.0, 3.0, 4.0}) lib->ruvo_set_num_value(head->instance, RUVO_IO_HEAD_CMD, v);
    }
    m_multiHead = openedHeads > 1;
    // The lowest open head that carries the flag wins, separately for contour and hatch. With
    // flags 0x4 on head 0 and 0x2 on head 1, m_hatchHead becomes 0 and m_contourHead 1. If no head
    // carries a flag, that member keeps its value.
    for (int bit : {0x2, 0x4}) {
        for (int n = 0; n < SKRV_MAX_HEADS; ++n) {
            if (!m_heads[n] || !(settings.multiheadFlags[n] & uint32_t(bit))) continue;
            (bit == 0x2 ? m_contourHead : m_hatchHead) = n;
            break;
        }
    }

    // Laser controllers and Z-shifters, one each per head.
    const struct {
        uint32_t kind;
        ExternalIOLibs *list;
        // The member array itself, so that a device opened through the table lands in m_lasers or
        // m_zShifters and closeDevices() finds it.
        pluginProcessingData **devices;
        // Added to the head number to form the callback id.
        int callbackBase;
        const wxChar *message;
    } perHead[] = {
        {RUVO_DEVICE_KIND_LASER, laserControllerLibs, m_lasers, IO_CALLBACK_LASER,
         wxT("Laser controller could not be accessed, laser control not possible!")},
        {RUVO_DEVICE_KIND_ZSHIFTER, zShifterLibs, m_zShifters, IO_CALLBACK_ZSHIFTER,
         wxT("Z-Shifter could not be accessed, separate Z control not possible!")},
    };
    for (const auto &group : perHead) {
        for (int n = 0; n < SKRV_MAX_HEADS; ++n) {
            if (!(headMask & (1u << n))) continue;
            if (!pulseOpen(progress, progressText)) return false;
            wxString name = devset::pluginName(project, group.kind, n);
            if (name.empty()) continue;
            ExternalIOLib *lib = findLibrary(group.list, name);
            if (!lib) continue;  // a missing library only leaves the device out
            group.devices[n] = new pluginProcessingData(lib, 0, int(group.kind));
            if (!group.devices[n]->instance) {
                // Heads are open by now, so failures from here on ask for their outputs to be
                // switched off.
                failOpen(progress, group.message, true);
                return false;
            }
            int result = initDevice(group.devices[n], uint32_t(group.callbackBase + n), project, group.kind, n);
            if (result != RUVO_OK) {
                failOpenWithCode(progress, result, group.devices[n], true);
                return false;
            }
        }
    }

    // In other modes the process and motion slots stay as they are and no axis is moved.
    if (mode == 0) {
        // Process controllers.
        int openedProcess = 0;
        for (int n = 0; n < SKRV_MAX_PROCESS; ++n) {
            if (devset::recordedKind(project, RUVO_DEVICE_KIND_PROCESS, n) == 0) continue;
            if (!pulseOpen(progress, progressText)) return false;
            wxString name = devset::pluginName(project, RUVO_DEVICE_KIND_PROCESS, n);
            // A recorded process controller must be found: unlike a missing laser or motion
            // library, a missing one ends the opening.
            ExternalIOLib *lib = findLibrary(processControllerLibs, name);
            if (!lib) {
                failOpen(progress, wxT("Process controller could not be accessed!"), true);
                return false;
            }
            m_processControllers[n] = new pluginProcessingData(lib, 0, RUVO_DEVICE_KIND_PROCESS);
            if (!m_processControllers[n]->instance) {
                failOpen(progress, wxT("Process controller could not be accessed!"), true);
                return false;
            }
            int result = initDevice(m_processControllers[n], uint32_t(IO_CALLBACK_PROCESS + n), project,
                                    RUVO_DEVICE_KIND_PROCESS, n);
            if (result != RUVO_OK) {
                failOpenWithCode(progress, result, m_processControllers[n], true);
                return false;
            }
            // The table can be read after the initialisation, and it must be filled before the
            // dialog is created from the project below.
            fetchProcessInfoTable(m_processControllers[n], project->processInfoTables[n]);
            ++openedProcess;
        }
        if (openedProcess > 0 && markingHost.createProcessInfoDialog)
            m_processInfoDialog = markingHost.createProcessInfoDialog(this, project);

        // Motion controllers OUT2 and OUT3.
        for (int c = 0; c < SKRV_MAX_MOTION; ++c) {
            if (devset::recordedKind(project, RUVO_DEVICE_KIND_MOTION, c) == 0) continue;
            if (!pulseOpen(progress, progressText)) return false;
            wxString name = devset::pluginName(project, RUVO_DEVICE_KIND_MOTION, c);
            ExternalIOLib *lib = findLibrary(motionControllerLibs, name);
            if (!lib) continue;
            m_motion[c] = new pluginMotionProcessingData(lib);
            if (!m_motion[c]->instance) {
                // Shown as a warning, yet the opening ends just as with an error.
                failOpen(progress, wxT("Motion controller could not be accessed, additional motions not possible!"),
                         true, true);
                return false;
            }
            int result = initDevice(m_motion[c], uint32_t(IO_CALLBACK_MOTION + c), project, RUVO_DEVICE_KIND_MOTION, c);
            if (result != RUVO_OK) {
                failOpenWithCode(progress, result, m_motion[c], true);
                return false;
            }
            m_motion[c]->openTime = nowSeconds();
        }
    }
    // Cleared before the unlock, so that new reports no longer queue for the mutex. Both must
    // happen before the referencing below: a busy report held back by the mutex could not reach a
    // wait for the motion.
    m_opening = false;
    ruvo_thread_mutex_unlock(m_openMutex);

    if (mode == 0) {
        // Axes to reference at start-up, by controller and referencing order.
        bool axes[SKRV_MAX_MOTION][4] = {};
        bool any = false;
        for (int c = 0; c < SKRV_MAX_MOTION; ++c) {
            if (!m_motion[c]) continue;
            // Without the host's answer all four axes of the controller count as present.
            uint32_t mask = markingHost.motionAxisMask ? markingHost.motionAxisMask(project, c) : 0x0F;
            for (int a = 0; a < 4; ++a) {
                // An axis is taken if it is flagged for referencing at start-up and the controller
                // has it.
                axes[c][a] = (settings.axisFlags[c][a] & 0x1) && (mask & (1u << a));
                any = any || axes[c][a];
            }
        }
        bool go = any;
        // Flag 0x20 skips the question. Answering no leaves the axes unreferenced, but the opening
        // still succeeds.
        if (any && !(settings.settingsFlags & 0x20)) {
            go = ruvoMessageBox(this, isMessageBoxEnabled(m_initData),
                                translate(wxT("Next referencing of axes will be performed which causes some movement. "
                                              "This step should be performed only in case machine is safe and motion "
                                              "can be done securely. Do you really want to continue and perform "
                                              "referencing of axes?")),
                                translate(wxT("Warning")), wxYES_NO | wxICON_WARNING, m_parentWindow) == wxYES;
        }
        if (go) {
            ruvo_util_thread_sleep(20);
            for (int c = 0; c < SKRV_MAX_MOTION; ++c) {
                // Axes with the same order number are referenced in one call, lower numbers first.
                // An order of 0, 1, 0, 2 references axes 0 and 2 together, then axis 1, then axis
                // 3.
                for (int p = 0; p < 4; ++p) {
                    bool these[4] = {};
                    bool some = false;
                    for (int a = 0; a < 4; ++a) {
                        these[a] = axes[c][a] && settings.referencingOrder[c][a] == p;
                        some = some || these[a];
                    }
                    if (!some) continue;
                    int result =
                        referenceAxes(c, these[0], these[1], these[2], these[3], progress ? *progress : nullptr);
                    if (result != RUVO_OK) {
                        // The progress window goes first so that it does not stand in the way of
                        // the error box. failOpen() gets an empty message because the error has
                        // been shown.
                        closeProgressWindow(progress);
                        showErrorBox(result, nullptr, nullptr, m_parentWindow, wxString());
                        failOpen(progress, wxString(), true);
                        return false;
                    }
                    ruvo_util_thread_sleep(177);
                }
            }
        }
    }

    {
        // Opening and referencing leave busy signs behind. Without this the first wait of a run
        // could take an old sign as the answer to its own command.
        ruvoMutexLocker lock(m_busyQueueMutex);
        for (int n = 0; n < SKRV_MAX_HEADS; ++n) {
            m_scannerBusyQueue[n].clear();
            m_laserBusyQueue[n].clear();
            m_zShifterBusyQueue[n].clear();
            forgetStreamHistory(n);
        }
        m_motionBusyQueue.clear();
    }
    // Raised after the queues are cleared, when the engine can take a run.
    for (int n = 0; n < SKRV_MAX_HEADS; ++n)
        if (m_heads[n]) setMarkingReadyOutput(true, n);
    ruvo_util_thread_sleep(77);
    m_progressWindow = nullptr;
    m_devicesOpened = true;
    if (markingHost.canvasAxisPosition) markingHost.canvasAxisPosition(-1.0, -1, 0);
    writeLog(3, "openDevices() done");
    return true;
}

// Takes the slot by reference and empties it, so that the null checks on the slots keep telling
// which devices exist.
void dataProcessing::deleteDevice(pluginProcessingData *&device) {
    delete device;
    device = nullptr;
}

// Ends the users of the devices first and the devices after them. The project's data mutex is held
// throughout, except during the pulses of the progress window. It also serves a partly opened
// engine, since empty slots are skipped.
void dataProcessing::closeDevices(wxWindow *progress, bool outputsOff, bool useReset) {
    ruvoMutex *dataMutex = m_projectData ? m_projectData->dataMutex : nullptr;
    ruvoMutexLocker lock(dataMutex);
    // A standby delay switches its output off now, while the heads still
    // take blocks; no worker thread may outlive them.
    endWorkerThreads(true);
    // Has to come before m_closing is set, because from then on no send reaches a head.
    if (outputsOff)
        for (int n = 0; n < SKRV_MAX_HEADS; ++n)
            if (m_heads[n]) setMarkingReadyOutput(false, n);

    // From here every send answers 2 and every report is ignored; no device
    // is deleted before the reports under way have ended.
    m_closing = true;
    m_devicesOpened = false;
    // Reports are waited for first, since a report under way can itself send blocks to other
    // devices.
    waitForCallbacksToDrain();
    waitForSendsToDrain();

    for (auto &controller : m_processControllers) {
        if (!controller) continue;
        deleteDevice(controller);
        pulseProgressWindow(progress, dataMutex);
    }
    stop(3);
    pulseProgressWindow(progress, dataMutex);
    if (markingHost.scannerInfoOpen && markingHost.scannerInfoOpen() && markingHost.scannerInfoClose)
        markingHost.scannerInfoClose();

    machineSettings *machine = m_projectData ? &m_projectData->machine : nullptr;
    // Adds the time since opening to the record's second hour counter if flag 0x2 asks for it.
    // Motion controllers use the records from 0 and heads those from 2, so head 1 books on record
    // 3. A device opened at second 1000 and closed at 4600 adds 3600. Call it before the delete,
    // as the start time is kept in the device.
    auto bookOpenTime = [&](pluginProcessingData *device, int record) {
        if (!machine || !device || device->openTime <= 0) return;
        maintenanceRecord &r = machine->maintenance[record];
        if (r.flags & 0x2) r.hourCounter2 += nowSeconds() - device->openTime;
    };
    for (int c = 0; c < SKRV_MAX_MOTION; ++c) {
        if (!m_motion[c]) continue;
        for (bool &r : m_motion[c]->referenced) r = false;
        m_axisVersionText[c][0] = 0;
        bookOpenTime(m_motion[c], c);
        delete m_motion[c];
        m_motion[c] = nullptr;
        pulseProgressWindow(progress, dataMutex);
    }
    for (int n = 0; n < SKRV_MAX_HEADS; ++n) {
        if (!m_heads[n]) continue;
        m_headVersionText[n][0] = 0;
        // State 0 is changed to 2, and the loop then allows up to 20 sleeps of 100 ms, about 2 s,
        // for it to become 3. Closing goes on in either case. Other states need no wait.
        if (m_laserStandbyState[n] == 0) {
            m_laserStandbyState[n] = 2;
            for (int i = 0; i < 20 && m_laserStandbyState[n] != 3; ++i) ruvo_util_thread_sleep(100);
        }
        {
            ruvoMutexLocker queueLock(m_busyQueueMutex);
            m_scannerBusyQueue[n].clear();
        }
        forgetStreamHistory(n);
        // Must be set before the delete, which is the last use of the device.
        m_heads[n]->useReset = useReset;
        bookOpenTime(m_heads[n], 2 + n);
        delete m_heads[n];
        m_heads[n] = nullptr;
        pulseProgressWindow(progress, dataMutex);
    }
    // These go after the heads; no operating time is booked for them.
    for (auto *group : {m_lasers, m_zShifters})
        for (int n = 0; n < SKRV_MAX_HEADS; ++n) {
            if (!group[n]) continue;
            deleteDevice(group[n]);
            pulseProgressWindow(progress, dataMutex);
        }
    bool released = false;
    {
        // The lock covers the release and the cleared pointer, so another user under the same lock
        // finds either a complete matrix or none. The views are refreshed after it is released, to
        // keep host code from running under it.
        std::lock_guard<std::mutex> lock(outMtxLock);
        if (g_outMtx) {
            drvx_matrix_release(g_outMtx);
            g_outMtx = nullptr;
            released = true;
        }
    }
    if (released && markingHost.refreshViews) markingHost.refreshViews();
    pulseProgressWindow(progress, dataMutex);
    // Last, so that the operating hours booked above are part of what is saved.
    if (machine) saveMachineSettings(m_initData, machine);
}
