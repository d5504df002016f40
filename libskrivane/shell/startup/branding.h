// Branding from "skrv.oem" and the translations of the start-up.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>

struct engineInitData;

extern wxString oemAppName;
extern wxString oemWebSite;
extern wxString oemAboutIcon;
extern wxString oemWindowIcon;
extern wxString oemNotice;
extern wxColour oemColour;  // invalid (unset) unless the branding file gives one

// Reads the branding file: init->oemFilePath, else "skrv.oem" beside the
// engine library. A missing file changes nothing.
void loadOemBranding(const engineInitData *init);
// Empties the catalogue and loads "translations/skrivcore", "common" and
// "custom" (beside the engine library) for language.
void loadTranslations(const wxString &language);
