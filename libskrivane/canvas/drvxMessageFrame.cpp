/*
 * Hands an event that found no handler here on to the main canvas while that canvas exists.
 */
#include "canvas/drvxMessageFrame.h"

#include "canvas/DrawCanvas.h"
#include "model/shellViews.h"

bool drvxMessageFrame::TryAfter(wxEvent &event) {
    if (DrawCanvas *canvas = shellViews().drawCanvas()) return canvas->GetEventHandler()->ProcessEvent(event);
    return wxEvtHandler::TryAfter(event);
}
