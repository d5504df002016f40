// The one lock of the project's vision records: whoever replaces or drops the
// project's fiducial or calibration record, recognises with it, or reads its
// crop margins for a frame holds it, so that no thread uses a record while
// another deletes it. Recursive.
#pragma once

struct ruvoMutex;

// Made on first use, lives as long as the process.
ruvoMutex *visionRecordMutex();
