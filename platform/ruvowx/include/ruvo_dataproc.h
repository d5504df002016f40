/* Base of the marking engine object: the dialog mutex and the message box
 * that ruvoMessageBox currently shows for this engine. */
#ifndef RUVO_DATAPROC_H
#define RUVO_DATAPROC_H

#include "ruvo_thread.h"
#include "ruvowx_export.h"

class RUVOWX_API ruvoDataProcessingBase {
  public:
    ruvoDataProcessingBase();
    /* A box still open for the engine is cancelled. */
    virtual ~ruvoDataProcessingBase();
    ruvoDataProcessingBase(const ruvoDataProcessingBase &) = delete;
    ruvoDataProcessingBase &operator=(const ruvoDataProcessingBase &) = delete;

    /* Serialises every command the engine posts to its open mark dialog
     * (recursive; may be null when it could not be made). */
    ruvoMutex *getDialogMutex() const { return m_dialogMutex; }

    /* Whether ruvoMessageBox shows a box for this engine now; any thread. */
    bool isMessageDialogOpen() const;
    /* Confirms the newest open box of this engine (its Yes or OK button);
     * false when none is open or it was already told to end. Any thread. */
    bool confirmMessageDialog();

  protected:
    ruvoMutex *m_dialogMutex;
};

#endif
