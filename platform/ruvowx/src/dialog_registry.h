// Which message boxes are open for which engine object. Engines register
// for their lifetime, so that a box closing after its engine was deleted
// touches nothing of it.
#pragma once

class ruvoDataProcessingBase;
class ruvoMessageDialog;

namespace ruvowx {

void registerEngine(ruvoDataProcessingBase *engine);
// Forgets the engine and cancels the boxes still open for it.
void unregisterEngine(ruvoDataProcessingBase *engine);
// Called in the GUI thread around the modal loop of a box shown for engine.
void attachDialog(ruvoDataProcessingBase *engine, ruvoMessageDialog *dialog);
void detachDialog(ruvoDataProcessingBase *engine, ruvoMessageDialog *dialog);
bool hasDialog(const ruvoDataProcessingBase *engine);
bool confirmDialog(ruvoDataProcessingBase *engine);

}  // namespace ruvowx
