/*
 * Fills in and shows the application's about box. Each text comes from the caller or the branding
 * where one is given, else from the constants here, and a picture that cannot be loaded gives way
 * to the caller's icon.
 */
#include "shell/window/aboutBox.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "model/engine_paths.h"
#include "shell/startup/branding.h"

namespace {

const char *const ABOUT_VERSION = "0.1.0";
const char *const ABOUT_RIGHTS = "(c) The Skrivane developers";
const char *const ABOUT_DESCRIPTION = "Designs and runs laser-marking jobs";
const char *const ABOUT_WEB_SITE = "https://skrivane.invalid/";

}  // namespace

wxAboutDialogInfo aboutBoxInfo(const wxString &name, const wxString &version, const wxIcon &appIcon) {
    wxAboutDialogInfo info;
    // The caller's name comes first, then the branding name, then the built-in one.
    info.SetName(!name.empty() ? name : !oemAppName.empty() ? oemAppName : wxString("Skrivane "));
    info.SetVersion(!version.empty() ? version : wxString(ABOUT_VERSION));
    // A branding notice is put above the built-in rights line and also leaves out the description
    // and the locale line.
    if (!oemNotice.empty()) {
        info.SetCopyright(oemNotice + "\r\n" + ABOUT_RIGHTS);
    } else {
        info.SetCopyright(wxString(ABOUT_RIGHTS) + "\r\n");
        info.SetDescription(
            wxString(ABOUT_DESCRIPTION) + "\r\n" +
            wxString::Format("Used locale: %s", wxLocale::GetLanguageCanonicalName(wxLocale::GetSystemLanguage())));
    }
    info.SetWebSite(!oemWebSite.empty() ? oemWebSite : wxString(ABOUT_WEB_SITE));
    wxIcon icon;
    const wxString iconPath = !oemAboutIcon.empty() ? oemAboutIcon : joinPath(engineLibraryDir(), "icons/splash.png");
    {
        wxLogNull quiet;  // a missing picture is no error: the application's own stands in
        if (wxFileName::FileExists(iconPath) && icon.LoadFile(iconPath, wxBITMAP_TYPE_PNG) && icon.IsOk())
            info.SetIcon(icon);
        else if (appIcon.IsOk())
            info.SetIcon(appIcon);
    }
    return info;
}

void showAboutBox(const wxString &name, const wxString &version, const wxIcon &appIcon) {
    wxAboutBox(aboutBoxInfo(name, version, appIcon));
}
