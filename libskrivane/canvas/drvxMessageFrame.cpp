#include "canvas/drvxMessageFrame.h"

#include "canvas/DrawCanvas.h"
#include "shell/window/DrawCanvasSwitcher.h"

bool drvxMessageFrame::TryAfter(wxEvent &event) {
    if (switcherPtr && switcherPtr->getDrawCanvas())
        return switcherPtr->getDrawCanvas()->GetEventHandler()->ProcessEvent(event);
    return wxEvtHandler::TryAfter(event);
}
