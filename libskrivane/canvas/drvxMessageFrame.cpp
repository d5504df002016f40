#include "canvas/drvxMessageFrame.h"

#include "canvas/DrawCanvas.h"
#include "model/shellLink.h"

bool drvxMessageFrame::TryAfter(wxEvent &event) {
    if (DrawCanvas *canvas = shellServices().drawCanvas()) return canvas->GetEventHandler()->ProcessEvent(event);
    return wxEvtHandler::TryAfter(event);
}
