// What a plug-in library shows in the user interface: the icons beside its
// file and its tools on the element toolbar.
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/toolbar.h>

#include "pluginTestEnv.h"
#include "skrvtest/wx.h"

using namespace plugintest;

namespace {

class PluginIconTest : public HostTest {
  protected:
    void writePng(const std::string &fileName, int size) {
        wxImage image(size, size);
        image.SetRGB(wxRect(0, 0, size, size), 200, 40, 40);
        // Without a handler for PNG the image could not be saved. The check avoids registering it
        // twice, and wxImage owns it afterwards.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        // A fatal assertion leaves only this helper; the calling test goes on, and its own icon
        // checks would fail next.
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8((base / "priplugins" / fileName).c_str()), wxBITMAP_TYPE_PNG));
    }
};

TEST_F(PluginIconTest, IconsBesideTheLibraryAreItsSmallAndLargeIcons) {
    install("primary", "priplugins", "iconic.so");
    writePng("iconic1.png", 16);
    writePng("iconic2.png", 32);
    install("primary", "priplugins", "plain.so");
    install("primary", "priplugins", "broken.so");
    // An unreadable picture counts like none at all: the library stays loaded and its icons stay
    // null.
    writeFile("priplugins", "broken1.png", "not a picture");
    createLists();
    ASSERT_EQ(priPluginLibs->count(), 3u);

    const pluginUiParameters *iconic = priPluginLibs->findByName("iconic")->getUiParameters();
    ASSERT_NE(iconic->smallIcon, nullptr);
    ASSERT_NE(iconic->largeIcon, nullptr);
    EXPECT_EQ(iconic->smallIcon->GetWidth(), 16);
    EXPECT_EQ(iconic->largeIcon->GetWidth(), 32);
    for (const char *name : {"plain", "broken"}) {
        const pluginUiParameters *ui = priPluginLibs->findByName(name)->getUiParameters();
        EXPECT_EQ(ui->smallIcon, nullptr) << name;
        EXPECT_EQ(ui->largeIcon, nullptr) << name;
    }
}

TEST_F(PluginIconTest, ToolsCarryTheLibrarysIdNameAndDescription) {
    install("primary", "priplugins", "iconic.so");
    writePng("iconic1.png", 16);
    createLists();
    drvxExternalIOLib *lib = priPluginLibs->libs.front();
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "tools");
    wxToolBar *toolbar = frame->CreateToolBar();
    wxToolBarToolBase *tool = lib->addToolbarTool(toolbar);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetId(), lib->getToolId());
    EXPECT_EQ(tool->GetLabel(), "Test element 1");
    EXPECT_EQ(tool->GetShortHelp(), "An element of the host tests");
    EXPECT_EQ(tool->GetKind(), wxITEM_NORMAL);
    wxToolBarToolBase *check = lib->addToolbarCheckTool(toolbar);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->GetKind(), wxITEM_CHECK);
    // Without a toolbar there is no tool, and the answer is null.
    EXPECT_EQ(lib->addToolbarTool(nullptr), nullptr);
    frame->Destroy();
    // Destroy only schedules the deletion of a frame, so the pending events are run for it to
    // happen within this test.
    skrvtest::drainEvents();
}

// A library without a picture still gets a tool (a toolbar refuses one
// without a bitmap): a tile of the size of the toolbar's pictures.
TEST_F(PluginIconTest, ALibraryWithoutPictureGetsAToolToo) {
    install("primary", "priplugins", "plain.so");
    createLists();
    drvxExternalIOLib *lib = priPluginLibs->libs.front();
    // Makes sure that the tool below cannot get its bitmap from an icon.
    ASSERT_EQ(lib->getUiParameters()->smallIcon, nullptr);
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "tools");
    wxToolBar *toolbar = frame->CreateToolBar();
    // Set before the tool is added, because the substitute tile takes its size from the toolbar at
    // that moment.
    toolbar->SetToolBitmapSize(wxSize(24, 24));
    wxToolBarToolBase *tool = lib->addToolbarCheckTool(toolbar);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->GetNormalBitmap().IsOk());
    EXPECT_EQ(tool->GetNormalBitmap().GetWidth(), 24);
    EXPECT_EQ(tool->GetShortHelp(), "An element of the host tests");
    EXPECT_TRUE(toolbar->Realize());
    frame->Destroy();
    skrvtest::drainEvents();
}

}  // namespace
