// The project's fiducial definition and camera calibration record: replacing,
// dropping, loading and saving them, and what the camera thread does with
// them for every frame. Every change of the project's pointers happens under
// visionRecordMutex, so the camera thread never works on a deleted record.
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "drvx/drvx_prcg.h"

struct projectData;
class fiducialDef;
class cameraCalibData;
class entityImage;
typedef struct ruvoBinHead ruvoBinHead;

// Takes fiducial (may be null) as the project's definition and deletes the
// old one.
void setProjectFiducial(projectData *project, fiducialDef *fiducial);
void dropProjectFiducial(projectData *project);
// A ".fidd" file as the project's definition: 1, or the file's code (1003,
// 1001, 1005, 21), the project then keeping its definition; 16 without
// project. Paths are UTF-8.
int loadProjectFiducial(projectData *project, const wxString &path);
// The project's definition into a ".fidd" file: 1, 1003, or 16 when the
// project has none.
int saveProjectFiducial(projectData *project, const wxString &path);

// Takes calib (may be null) as the project's record and deletes the old one.
void setProjectCameraCalib(projectData *project, cameraCalibData *calib);
// Deletes the record; a live image loses its crop margins.
void dropProjectCameraCalib(projectData *project, entityImage *liveImage);
// The project's record, made (empty) when it has none; null without memory.
cameraCalibData *ensureProjectCameraCalib(projectData *project);

// Camera thread, for one fetched frame: hands the record's crop margins to
// the live image and corrects the frame. The frame itself, a new block the
// caller releases, or null (keep the previous picture).
ruvoBinHead *correctProjectFrame(projectData *project, entityImage *liveImage, ruvoBinHead *frame);
// While on, frames pass the camera thread uncut and uncorrected: the
// calibration dialog calibrates from what the camera really sees.
void setRawCameraFrames(bool on);
// Frames the camera thread has handed on so far.
unsigned long cameraFramesSeen();
// Waits (at most timeoutMs) until the camera thread has handed on count
// frames more than seen; false on time-out.
bool waitForCameraFrames(unsigned long seen, unsigned long count, int timeoutMs);

// Camera thread: whether a recognition waits for a picture.
bool projectFiducialRequested(projectData *project);
// Camera thread: serves a pending request of the project's definition on
// picture; the result status, 9 when nothing waits or no definition.
int recogniseProjectFiducial(projectData *project, const ruvoBinHead *picture);
// Any thread but the camera thread: asks the camera thread to find the
// project's fiducial in the next picture and waits a bounded time. false
// without definition; else result holds the answer (status 11 when no
// frame came).
bool requestProjectFiducial(projectData *project, struct prcgResult *result);

// The output correction that moves a design taught under the camera onto
// the fiducial found in the live picture. The live picture of width x height
// pixels covers the area whose top-left corner is (left, top) mm, y up, and
// which is areaWidth x areaHeight mm. The recognition turns the picture about
// its top-left pixel and then moves it by dx, dy pixels (y down): the same
// turn and shift in mm is built into matrix (which is set to it).
void fiducialCorrectionMatrix(const struct prcgResult &result, double left, double top, double areaWidth,
                              double areaHeight, int width, int height, struct drvx_matrix *matrix);
