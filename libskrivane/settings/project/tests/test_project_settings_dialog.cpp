// The project settings dialog in a started engine, driven as a user drives
// it: choices picked, boxes ticked, numbers typed and left, heads switched,
// conflict boxes answered, colours chosen. The simulated scanner card of
// each head is told by its stored configuration which ports it offers,
// which outputs it drives itself and what capability word it reports.

#include "dialogs/previewMaker.h"
#include "settings/project/tests/projectSettingsFixture.h"

namespace {

TEST_F(ProjectSettingsDialog, ControllerChoiceHidesUnusablePluginsAndKeepsMissingOnes) {
    setHead(0, "dadaroruvud\\sim_scanner.dll", "");
    setHead(1, "C:\\cards\\rtc_card.dll", "");
    project->settings.readyPort[1] = 0x2000;
    project->settings.readyBit[1] = 5;
    open();
    EXPECT_EQ(entries(dialog->scannerController), (std::vector<std::string>{"Simulated scanner card", "None"}));
    EXPECT_EQ(shown(dialog->scannerController), "Simulated scanner card");
    EXPECT_TRUE(dialog->scannerConfigure->IsEnabled());

    // Head 2 names a card this machine lacks: nothing shown, all kept.
    switchHead(1);
    EXPECT_EQ(dialog->currentHead, 1);
    EXPECT_EQ(shown(dialog->scannerController), "<none>");
    EXPECT_FALSE(dialog->scannerConfigure->IsEnabled());
    switchHead(0);
    EXPECT_EQ(readTextField(project->settings.scannerControllerName[1], SKRV_NAME_FIELD_BYTES),
              "C:\\cards\\rtc_card.dll");
    EXPECT_EQ(project->settings.readyPort[1], 0x2000);
    EXPECT_EQ(project->settings.readyBit[1], 5);

    // "None" stores an empty name.
    pick(dialog->scannerController, 1);
    EXPECT_EQ(readTextField(project->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES), "");
    EXPECT_FALSE(dialog->scannerConfigure->IsEnabled());
    // Choosing the card again stores a name that binds to it.
    pick(dialog->scannerController, 0);
    EXPECT_EQ(deviceLibBaseName(readTextField(project->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES)),
              "sim_scanner");
    EXPECT_NE(project->cardState[0], 0);
}

TEST_F(ProjectSettingsDialog, PortListsFollowTheHeadsCard) {
    setHead(0, "sim_scanner", "outkinds=0x822001;inkinds=0x2000");
    setHead(1, "sim_scanner", "outkinds=0x8000000|0x2000;");  // LaserB and Digital 1
    setHead(1, "sim_scanner", "outkinds=0x8002000");
    open();
    signalControls &pilot = dialog->signals[PORT_SIGNAL_PILOT];
    EXPECT_EQ(entries(pilot.port), (std::vector<std::string>{"Laserport 1 (8 Bit)", "Digital 1 (8 Bit)",
                                                             "Digital (32 Bit)", "Disabled"}));
    EXPECT_EQ(entries(dialog->signals[PORT_SIGNAL_INTERLOCK].port),
              (std::vector<std::string>{"Digital 1 (8 Bit)", "Disabled"}));
    EXPECT_EQ(shown(pilot.port), "<none>");
    EXPECT_FALSE(pilot.bit->IsEnabled());

    // A 32-bit port offers 32 bits; bit 12 refilled for an 8-bit port is bit 0.
    pick(pilot.port, 2);
    ASSERT_EQ(pilot.bit->GetCount(), 32u);
    EXPECT_TRUE(pilot.bit->IsEnabled());
    pick(pilot.bit, 12);
    pick(pilot.port, 1);
    ASSERT_EQ(pilot.bit->GetCount(), 8u);
    EXPECT_EQ(shown(pilot.bit), "Bit 0");
    pick(pilot.port, 0);
    switchHead(1);
    EXPECT_EQ(project->settings.pilotPort[0], 0x800000);
    EXPECT_EQ(project->settings.pilotBit[0], 0);

    // Head 2's card: "LaserB ..." as a single bit entry, selected.
    EXPECT_EQ(entries(pilot.port), (std::vector<std::string>{"Digital 1 (8 Bit)", "LaserB / Q7420dock / Q8510dock",
                                                             "Disabled"}));
    pick(pilot.port, 1);
    EXPECT_EQ(entries(pilot.bit), (std::vector<std::string>{"LaserB / Q7420dock / Q8510dock"}));
    EXPECT_EQ(shown(pilot.bit), "LaserB / Q7420dock / Q8510dock");
    switchHead(0);
    EXPECT_EQ(project->settings.pilotPort[1], 0x8000000);
    EXPECT_EQ(project->settings.pilotBit[1], 0);
}

TEST_F(ProjectSettingsDialog, AStoredPortTheCardLacksIsShownAsNoneAndKept) {
    setHead(0, "sim_scanner", "outkinds=0x2000");
    project->settings.readyPort[0] = 0x4000;  // "Digital 2 (8 Bit)", not offered
    project->settings.readyBit[0] = 6;
    open();
    EXPECT_EQ(shown(dialog->signals[PORT_SIGNAL_READY].port), "<none>");
    switchHead(1);
    EXPECT_EQ(project->settings.readyPort[0], 0x4000);
    EXPECT_EQ(project->settings.readyBit[0], 6);
}

TEST_F(ProjectSettingsDialog, ScannerNumbersRoundAndHomeSwitchesFollowTheirBox) {
    setHead(0, "sim_scanner", "");
    project->settings.correctionFactorX[0] = 1000000;
    project->settings.correctionFactorY[0] = 1000000;
    project->settings.pilotPort[0] = 0x2000;
    project->settings.pilotBit[0] = 1;
    project->settings.homeFlags[0] = 0x2;  // override without home position
    open();
    EXPECT_EQ(dialog->correctionFactor[0]->wxTextCtrl::GetValue(), "1.000000");
    EXPECT_TRUE(dialog->correctionFactor[0]->IsEnabled());
    EXPECT_TRUE(dialog->overrideManualStop->GetValue());
    EXPECT_FALSE(dialog->overrideManualStop->IsEnabled());
    EXPECT_FALSE(dialog->home[0]->IsEnabled());
    EXPECT_TRUE(dialog->pilotMinTimeout->IsEnabled());

    type(dialog->correctionFactor[0], "2.5");
    type(dialog->correctionOffset[0], "-0.0004");
    type(dialog->correctionOffset[1], "-0.0006");
    tick(dialog->homePosition, true);
    EXPECT_TRUE(dialog->home[1]->IsEnabled());
    type(dialog->home[1], "12.3456");
    tick(dialog->homePosition, false);
    switchHead(1);
    EXPECT_FALSE(dialog->pilotMinTimeout->IsEnabled());  // head 2: no timeout of its own
    const projectSettings &s = project->settings;
    EXPECT_EQ(s.correctionFactorX[0], 2500000);
    EXPECT_EQ(s.correctionOffsetX[0], 0);
    EXPECT_EQ(s.correctionOffsetY[0], -1);
    EXPECT_EQ(s.homeY[0], 12346);
    EXPECT_EQ(s.homeFlags[0] & 0x3u, 0u);  // override was disabled, so not set
}

TEST_F(ProjectSettingsDialog, SignalsOfOtherHeadsLeaveTheInputsAlone) {
    for (int h : {0, 2}) setHead(h, "sim_scanner", "outkinds=0x2403;inkinds=0x6000");
    project->settings.interlockPort = 0x4000;
    project->settings.interlockBit = 3;
    project->settings.confirmPort = 0x2000;
    project->settings.confirmBit = 1;
    open();
    EXPECT_EQ(shown(dialog->signals[PORT_SIGNAL_INTERLOCK].port), "Digital 2 (8 Bit)");
    EXPECT_EQ(shown(dialog->signals[PORT_SIGNAL_INTERLOCK].bit), "Bit 3");
    switchHead(2);
    for (portSignal s : {PORT_SIGNAL_INTERLOCK, PORT_SIGNAL_CONFIRM}) {
        EXPECT_FALSE(dialog->signals[s].port->IsEnabled()) << s;
        EXPECT_FALSE(dialog->signals[s].bit->IsEnabled()) << s;
    }
    EXPECT_FALSE(dialog->restartMarking->IsEnabled());

    // "Disabled" clears the ready output at once; analogue 12 bit stores 0x400, bit 0.
    signalControls &ready = dialog->signals[PORT_SIGNAL_READY];
    pickText(ready.port, "Digital 1 (8 Bit)");
    pick(ready.bit, 4);
    EXPECT_TRUE(dialog->readyInvert->IsEnabled());
    pickText(ready.port, "Disabled");
    EXPECT_EQ(project->settings.readyPort[2], 0);
    EXPECT_EQ(project->settings.readyBit[2], -1);
    EXPECT_EQ(shown(ready.port), "<none>");
    EXPECT_FALSE(dialog->readyInvert->IsEnabled());
    signalControls &active = dialog->signals[PORT_SIGNAL_MARKING_ACTIVE];
    pickText(active.port, "Analogue 1 (12 Bit)");
    EXPECT_EQ(entries(active.bit), (std::vector<std::string>{"Min / Max"}));
    switchHead(0);
    EXPECT_EQ(project->settings.markingActivePort[2], 0x400);
    EXPECT_EQ(project->settings.markingActiveBit[2], 0);
    EXPECT_EQ(project->settings.interlockPort, 0x4000);
    EXPECT_EQ(project->settings.interlockBit, 3);
    EXPECT_EQ(project->settings.confirmPort, 0x2000);
}

TEST_F(ProjectSettingsDialog, HeadSwitchingStoresLoadsAndChecksTheCardsOwnOutputs) {
    setHead(0, "sim_scanner", "");
    setHead(3, "sim_scanner", "outkinds=0x2000;ownout=0x2000,0x0F");
    setHead(4, "sim_scanner", "cardcaps=0x80000");
    project->settings.readyPort[0] = 0x2000;
    project->settings.readyBit[0] = 2;
    project->settings.pilotPort[4] = 0x2000;
    project->settings.pilotBit[4] = 3;
    open();
    const size_t before = boxes->count();
    EXPECT_EQ(shown(dialog->signals[PORT_SIGNAL_READY].port), "Digital 1 (8 Bit)");

    // Head 4 has no ready port: none shown, not head 1's.
    switchHead(3);
    EXPECT_EQ(dialog->headChoice->GetString(3), "Scanner Controller 4");
    EXPECT_EQ(shown(dialog->signals[PORT_SIGNAL_READY].port), "<none>");
    type(dialog->correctionOffset[0], "1.5");

    // Ready on bit 2, which the card drives: the box; No keeps the choice (1).
    signalControls &ready = dialog->signals[PORT_SIGNAL_READY];
    pickText(ready.port, "Digital 1 (8 Bit)");
    pick(ready.bit, 2);
    boxes->pushAnswer(wxNO);
    EXPECT_EQ(dialog->storeHeadSettings(), RUVO_OK);
    ASSERT_EQ(boxes->count(), before + 1);
    EXPECT_EQ(boxes->calls()[before].caption, "Error");
    EXPECT_TRUE(boxes->calls()[before].shown);
    EXPECT_NE(boxes->calls()[before].message.Find("marking ready output signal"), wxNOT_FOUND);
    EXPECT_EQ(project->settings.readyPort[3], 0x2000);
    EXPECT_EQ(project->settings.readyBit[3], 2);
    EXPECT_EQ(project->settings.correctionOffsetX[3], 1500);  // taken over after No as well
    EXPECT_EQ(project->settings.readyPort[0], 0x2000);       // head 1 untouched
    boxes->pushAnswer(wxOK);
    EXPECT_EQ(dialog->storeHeadSettings(), RUVO_ERROR_INVALID_INPUT);

    // Pilot and ready both in conflict: only the pilot's box.
    signalControls &pilot = dialog->signals[PORT_SIGNAL_PILOT];
    pickText(pilot.port, "Digital 1 (8 Bit)");
    pick(pilot.bit, 0);
    boxes->pushAnswer(wxNO);
    EXPECT_EQ(dialog->storeHeadSettings(), RUVO_OK);
    ASSERT_EQ(boxes->count(), before + 3);
    EXPECT_NE(boxes->calls()[before + 2].message.Find("pilot laser"), wxNOT_FOUND);

    // A card without pilot output: loading the head clears its pilot port.
    boxes->pushAnswer(wxNO);
    switchHead(4);
    EXPECT_EQ(project->settings.pilotPort[4], 0);
    EXPECT_FALSE(pilot.port->IsEnabled());
    EXPECT_TRUE(dialog->signals[PORT_SIGNAL_READY].port->IsEnabled());
}

TEST_F(ProjectSettingsDialog, AControllerThatDoesNotOpenKeepsTheHeadsOutputs) {
    setHead(0, "sim_scanner", "");
    setHead(5, "sim_scanner", "field=120");  // a stored block: probed as a real instance
    project->settings.readyPort[5] = 0x2000;
    project->settings.readyBit[5] = 1;
    project->settings.markingActivePort[5] = 0x4000;
    project->settings.markingActiveBit[5] = 2;
    open();
    switchHead(5);
    EXPECT_EQ(shown(dialog->signals[PORT_SIGNAL_READY].port), "Digital 1 (8 Bit)");
    // The card fails from now on: the head's outputs must survive.
    setenv("SKRV_SIM_CONFIG_SCANNER", "createfail=1", 1);
    switchHead(0);
    unsetenv("SKRV_SIM_CONFIG_SCANNER");
    EXPECT_EQ(project->cardState[5], 0);  // the card did not answer
    EXPECT_EQ(project->settings.readyPort[5], 0x2000);
    EXPECT_EQ(project->settings.readyBit[5], 1);
    EXPECT_EQ(project->settings.markingActivePort[5], 0x4000);
    EXPECT_EQ(project->settings.markingActiveBit[5], 2);
}

TEST_F(ProjectSettingsDialog, UserInterfacePageShowsTheSettingsAndDrivesThePreview) {
    project->settings.backgroundColour = 0x0000FF;
    project->settings.workingAreaBorderColour = 0xFF0000;
    project->settings.gridSizeX = 2500;
    project->settings.editingAreaLeft = -50000;
    open();
    ASSERT_NE(dialog->backgroundColour, nullptr);
    EXPECT_EQ(dialog->backgroundColour->GetBackgroundColour(), *wxRED);
    EXPECT_EQ(dialog->workingAreaBorderColour->GetBackgroundColour(), *wxBLUE);
    EXPECT_EQ(dialog->gridSize[0]->wxTextCtrl::GetValue(), "2.5");
    EXPECT_EQ(dialog->editingAreaCorner[0]->wxTextCtrl::GetValue(), "-50.000");
    EXPECT_NE(dialog->meshColour, nullptr);
    ASSERT_NE(dialog->uiPreviewCanvas, nullptr);
    ASSERT_NE(dialog->uiPreviewProject, nullptr);
    EXPECT_EQ(dynamic_cast<DrawCanvasBase *>(dialog->uiPreviewCanvas)->getProject(), dialog->uiPreviewProject);

    // A chosen colour reaches the preview at once, the settings only on OK.
    std::vector<ruvoColourDialogCall> calls;
    ruvoColourDialogSetTestHook([&](const ruvoColourDialogCall &call) {
        calls.push_back(call);
        return wxColour(0x20, 0x40, 0x60);
    });
    send(dialog->backgroundColour, wxEVT_BUTTON);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Choose the background colour");
    EXPECT_EQ(calls[0].initial, *wxRED);
    EXPECT_EQ(dialog->uiPreviewProject->settings.backgroundColour, 0x604020u);
    EXPECT_EQ(project->settings.backgroundColour, 0x0000FFu);
    EXPECT_EQ(dialog->backgroundColour->GetBackgroundColour(), wxColour(0x20, 0x40, 0x60));

    type(dialog->editingAreaSize[0], "123.4567");
    type(dialog->editingAreaCorner[2], "-7");
    EXPECT_EQ(dialog->uiPreviewProject->settings.editingAreaSizeX, 123457);
    EXPECT_EQ(dialog->uiPreviewProject->settings.editingAreaZ, -7000);
    skrvtest::drainEvents(300);
    skrvtest::saveScreenshot(dialog, (fs::path(skrvtest::outDir("project_settings")) / "user_interface.png").string());
}

// Opened while no preview maker is registered (the previews are the canvas's
// views, which the shell registers), the pages go without their previews
// and still take every value.
TEST_F(ProjectSettingsDialog, WithoutAPreviewMakerThePagesWorkWithoutPreviews) {
    registerPreviewMaker(nullptr);
    open();
    EXPECT_EQ(dialog->uiPreviewCanvas, nullptr);
    EXPECT_EQ(dialog->dotPreviewCanvas, nullptr);
    EXPECT_EQ(dialog->capturePreviewCanvas, nullptr);
    // No private project is kept for a preview that is not there.
    EXPECT_EQ(dialog->uiPreviewProject, nullptr);
    EXPECT_EQ(dialog->dotPreviewProject, nullptr);
    EXPECT_EQ(dialog->previewProject, nullptr);
    type(dialog->editingAreaSize[0], "80");
    type(dialog->gridSize[0], "4");
    type(dialog->customDotRadius[0], "2");
    pressOk();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(project->settings.editingAreaSizeX, 80000);
    EXPECT_EQ(project->settings.gridSizeX, 4000);
    EXPECT_EQ(project->settings.customDots[0].outerRadius, 2000u);
}

TEST_F(ProjectSettingsDialog, WithoutMeshColoursOrOpenGlThePageStillWorks) {
    engineInitPtr->intFlags |= 0x8;
    glSeams().hasProc = [](const char *name) { return std::strcmp(name, "glCreateShader") != 0; };
    open();
    EXPECT_EQ(dialog->meshColour, nullptr);
    EXPECT_EQ(dialog->supportMeshColour, nullptr);
    // The 3-D preview learns at its first paint that it has no OpenGL and
    // gives way to the 2-D view in the same place.
    ASSERT_TRUE(skrvtest::waitFor([&] { return dynamic_cast<DrawCanvas3D *>(dialog->uiPreviewCanvas) == nullptr; },
                                  30000));
    ASSERT_NE(dialog->uiPreviewCanvas, nullptr);
    EXPECT_EQ(dynamic_cast<DrawCanvasBase *>(dialog->uiPreviewCanvas)->getProject(), dialog->uiPreviewProject);
    EXPECT_GE(dialog->uiPreviewCanvas->GetSize().x, 200);
    type(dialog->editingAreaSize[1], "80");
    EXPECT_EQ(dialog->uiPreviewProject->settings.editingAreaSizeY, 80000);
    skrvtest::drainEvents(300);
    skrvtest::saveScreenshot(dialog, (fs::path(skrvtest::outDir("project_settings")) / "no_gl.png").string());

    // Opened at another page, the preview is first painted when the user
    // turns to its page, however much later: the 2-D view comes then.
    dialog->Hide();
    delete dialog;
    dialog = new DlgProjectSettings(project, nullptr, "Project settings", true, engineInitPtr);
    dialog->Show();
    skrvtest::drainEvents(300);
    ASSERT_NE(dynamic_cast<DrawCanvas3D *>(dialog->uiPreviewCanvas), nullptr) << "not painted yet";
    auto *book = dynamic_cast<wxNotebook *>(dialog->headChoice->GetParent()->GetParent());
    ASSERT_NE(book, nullptr);
    const int uiPage = book->FindPage(dialog->uiPreviewCanvas->GetParent());
    ASSERT_GE(uiPage, 0);
    book->SetSelection(size_t(uiPage));
    EXPECT_TRUE(skrvtest::waitFor([&] { return dynamic_cast<DrawCanvas3D *>(dialog->uiPreviewCanvas) == nullptr; },
                                  30000));
    engineInitPtr->intFlags &= ~0x8u;
}

TEST_F(ProjectSettingsDialog, ScreenshotsOfThePages) {
    setHead(0, "sim_scanner", "");
    project->settings.pilotPort[0] = 0x2000;
    project->settings.pilotBit[0] = 1;
    open();
    auto *book = dynamic_cast<wxNotebook *>(dialog->headChoice->GetParent()->GetParent());
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetPageCount(), 8u);
    const fs::path dir = skrvtest::outDir("project_settings");
    book->SetSelection(1);
    skrvtest::drainEvents(300);
    EXPECT_TRUE(skrvtest::saveScreenshot(dialog, (dir / "scanner.png").string()));
    book->SetSelection(2);
    skrvtest::drainEvents(300);
    EXPECT_TRUE(skrvtest::saveScreenshot(dialog, (dir / "signals.png").string()));
    const char *const names[] = {"multihead", "motion", "hardware", "misc", "customdot"};
    for (int page = 3; page < 8; ++page) {
        book->SetSelection(page);
        skrvtest::drainEvents(300);
        EXPECT_TRUE(skrvtest::saveScreenshot(dialog, (dir / (std::string(names[page - 3]) + ".png")).string()));
    }
    pressOk();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
}

TEST_F(ProjectSettingsDialog, OpenedAtTheScannerPageTheUserPicksTheController) {
    setHead(0, "sim_scanner", "");
    dialog = new DlgProjectSettings(project, nullptr, "Project settings", true, engineInitPtr);
    dialog->Show();
    skrvtest::drainEvents(200);
    auto *book = dynamic_cast<wxNotebook *>(dialog->headChoice->GetParent()->GetParent());
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetSelection(), 1);
    EXPECT_EQ(shown(dialog->scannerController), "<none>");
    EXPECT_FALSE(dialog->scannerConfigure->IsEnabled());
    // Cancel leaves the stored controller as it was.
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(cancel);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(readTextField(project->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES), "sim_scanner");
}

}  // namespace

namespace {

TEST_F(ProjectSettingsDialog, DeletedWhileShownItLeavesItsPictureAndNoHandlerRuns) {
    setHead(0, "sim_scanner", "");
    open();
    dialog->correctionOffset[0]->SetFocus();
    skrvtest::drainEvents(100);
    const unsigned long before = DlgBase::snapshotsTaken();
    delete dialog;  // still on the screen, a field holding the focus
    dialog = nullptr;
    EXPECT_EQ(DlgBase::snapshotsTaken(), before + 1);
    EXPECT_GT(DlgBase::lastDialogSnapshot.GetWidth(), 100);
}

}  // namespace
