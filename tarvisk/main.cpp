// Tarvisk, the correction-table editor: the application object, the
// branding file's splash picture and the main window.
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/splash.h>
#include <wx/textfile.h>

#include "MainWin.h"
#include "editorFiles.h"

namespace tarvisk {

// Starts the editor and puts its splash picture up first. The image handlers are registered before
// anything loads, because LoadFile needs the PNG handler, and the branding file is read next,
// since it can set splashPath. The splash goes to MainWin, or null when no picture could be
// loaded.
class MainApp : public wxApp {
  public:
    bool OnInit() override {
        wxLog::EnableLogging(false);
        wxInitAllImageHandlers();
        readOemFile();
        wxSplashScreen *splash = nullptr;
        const wxString path = splashPath.empty() ? editorDataPath("icons/splash.png") : splashPath;
        wxImage picture;
        if (wxFileExists(path) && picture.LoadFile(path, wxBITMAP_TYPE_PNG))
            splash = new wxSplashScreen(wxBitmap(picture), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_NO_TIMEOUT, 0,
                                        nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxSIMPLE_BORDER | wxSTAY_ON_TOP);
        auto *window = new MainWin(splash);
        window->Show();
        return true;
    }
    int OnExit() override { return 0; }

  private:
    // Line 3 of the branding file names the splash picture.
    void readOemFile() {
        wxTextFile file;
        const wxString path = editorDataPath("skrv.oem");
        if (!wxFileExists(path) || !file.Open(path)) return;
        // GetLine counts from zero, so index 2 needs at least three lines. A shorter file or a
        // blank third line leaves splashPath empty, which selects the default picture.
        if (file.GetLineCount() > 2) splashPath = file.GetLine(2).Strip(wxString::both);
        file.Close();
    }

    wxString splashPath;
};

}  // namespace tarvisk

wxIMPLEMENT_APP(tarvisk::MainApp);
