// Window tests that start the engine without a machine-settings file meet the
// first-start language dialog, which is modal: this filter closes it the way
// a user pressing Cancel would, so the start goes on with the defaults.
// Add it with wxEvtHandler::AddFilter before the start and remove it after.
#pragma once

#include "settings/language_settings.h"
#include "skrvtest/modal.h"

namespace skrvtest {

using languageDialogCloser = ModalEnder<DlgLanguageSettings>;

}  // namespace skrvtest
