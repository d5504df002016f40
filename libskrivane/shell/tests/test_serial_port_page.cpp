// The serial-port element as a user sets it up: made by its tool, its port
// typed (a pseudo terminal stands in for the serial device) and its rate,
// framing, texts and wait chosen on its page, the project saved and opened
// again, and a marking run that opens the port as the page said.
#include <termios.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "model/elements/entityBase.h"
#include "model/elements/entityGroup.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/shellIds.h"
#include "ruvo_error.h"
#include "shell/tests/dialogSweep.h"
#include "shell/tests/pseudoTerminal.h"
#include "skrv_plugin_api.h"
#include "skrivane.h"

namespace {

using namespace dialogsweep;

using skrvtest::pseudoTerminal;

class SerialPortPage : public DialogSweep {
  protected:
    void SetUp() override {
        DialogSweep::SetUp();
        sweeper.start();
        acceptSaveParts();
    }

    entityBase *serialPortElement() const {
        for (entityBase *e : project->rootGroup->children)
            if (e->library && e->library->getPath().Contains("pexo_pri_serialport")) return e;
        return nullptr;
    }
    // The element's page, shown as a click on its tree item shows it.
    wxWindow *showPage(entityBase *element) {
        EntityPanel *tree = shellLayout.entityPanel;
        tree->unselectAll();
        tree->selectItem(element->treeItem, true);
        skrvtest::drainEvents(100);
        return static_cast<entityPluginRecord *>(element)->panel;
    }
    template <class Control>
    static Control *field(wxWindow *page, const char *label) {
        auto *control = dynamic_cast<Control *>(page ? wxWindow::FindWindowByName(label, page) : nullptr);
        EXPECT_NE(control, nullptr) << "no field \"" << label << "\" on the page";
        return control;
    }
    // Typed and ended with Enter.
    static void type(wxTextEntry *entry, wxWindow *control, const std::string &text) {
        entry->ChangeValue(wxString::FromUTF8(text.c_str()));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, control->GetId());
        enter.SetEventObject(control);
        control->ProcessWindowEvent(enter);
        skrvtest::drainEvents(50);
    }
    // Picked from the list as a click picks it.
    static void pick(wxChoice *choice, const char *label) {
        ASSERT_NE(choice, nullptr);
        ASSERT_TRUE(choice->SetStringSelection(label)) << label;
        wxCommandEvent picked(wxEVT_CHOICE, choice->GetId());
        picked.SetEventObject(choice);
        picked.SetInt(choice->GetSelection());
        choice->ProcessWindowEvent(picked);
        skrvtest::drainEvents(50);
    }
    static std::string chosen(wxWindow *page, const char *label) {
        wxChoice *choice = field<wxChoice>(page, label);
        return choice ? utf8(choice->GetStringSelection()) : std::string();
    }
};

template <typename T>
T hostValue(const std::string &bytes, size_t at) {
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

TEST_F(SerialPortPage, PortAndRateChosenOnThePageAreSavedAndOpenedByTheRun) {
    pseudoTerminal far;
    ASSERT_FALSE(far.port().empty());
    int portTool = 0;
    ASSERT_NE(priPluginLibs, nullptr);
    for (drvxExternalIOLib *lib : priPluginLibs->libs)
        if (lib && lib->getPath().Contains("pexo_pri_serialport")) portTool = lib->getToolId();
    ASSERT_GT(portTool, 0) << "no serial-port plug-in";
    tool(portTool, "tool > Serial Port");
    entityBase *element = serialPortElement();
    ASSERT_NE(element, nullptr) << "the tool made no element";
    // Something to mark after the port's text.
    unsigned circle = 0;
    ASSERT_EQ(skrv_create_element(&circle, "PriCircle", 0, "X", 0, "Y", 0, "Radius", 2000, nullptr), RUVO_OK);

    // The page as a user fills it in; a port name that is no serial device
    // is refused and the field shows the port the element has.
    step("the serial-port page filled in", [&] {
        wxWindow *page = showPage(element);
        ASSERT_NE(page, nullptr);
        auto *port = field<wxComboBox>(page, "Port");
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(utf8(port->GetValue()), "/dev/ttyS0");
        EXPECT_EQ(chosen(page, "Baud rate"), "9600");
        type(port, port, "/etc/passwd");
        EXPECT_EQ(utf8(port->GetValue()), "/dev/ttyS0") << "a file that is no port was taken";
        type(port, port, far.port());
        pick(field<wxChoice>(page, "Baud rate"), "19200");
        pick(field<wxChoice>(page, "Data bits"), "7");
        pick(field<wxChoice>(page, "Parity"), "Even");
        pick(field<wxChoice>(page, "Stop bits"), "2");
        auto *text = field<wxTextCtrl>(page, "Text to send");
        ASSERT_NE(text, nullptr);
        type(text, text, "HELLO");
        pick(field<wxChoice>(page, "Wait for the answer"), "Yes");
        auto *answer = field<wxTextCtrl>(page, "Answer");
        auto *timeout = field<wxTextCtrl>(page, "Time-out");
        ASSERT_TRUE(answer && timeout);
        type(answer, answer, "OK");
        type(timeout, timeout, "-5");
        EXPECT_EQ(utf8(timeout->GetValue()), "1000") << "a negative time-out was taken";
        type(timeout, timeout, "30000");
    });

    // Saved: the record in the file holds the values at their offsets.
    const fs::path file = base / "serial.skrvp";
    fileAnswers = {file.string()};
    command(ID_MAINWIN_SAVEAS, "Save project as");
    ASSERT_TRUE(fs::exists(file));
    std::string saved;
    {
        std::ifstream in(file, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = saved.find(far.port() + std::string(1, '\0'));
    ASSERT_NE(at, std::string::npos) << "the port is not in the saved project";
    const size_t record = at - 4;
    ASSERT_LE(record + 2140, saved.size());
    EXPECT_EQ(uint8_t(saved[record + 2]) << 8 | uint8_t(saved[record + 3]), 2140) << "record length word";
    EXPECT_EQ(hostValue<double>(saved, record + 100), 19200.0);
    EXPECT_EQ(hostValue<int32_t>(saved, record + 108), 7);
    EXPECT_EQ(hostValue<uint16_t>(saved, record + 112), 2 | 2 << 8);  // even parity, two stop bits
    EXPECT_EQ(saved.compare(record + 114, 6, std::string("HELLO\0", 6)), 0);
    EXPECT_EQ(hostValue<int32_t>(saved, record + 1116) & 1, 1);
    EXPECT_EQ(hostValue<int32_t>(saved, record + 1132), 30000);
    EXPECT_EQ(saved.compare(record + 1136, 3, std::string("OK\0", 3)), 0);

    // Opened again into a new project: the page and a host read the same.
    replies = {wxID_YES};
    command(ID_MAINWIN_NEW, "New project");
    ASSERT_EQ(serialPortElement(), nullptr);
    fileAnswers = {file.string()};
    command(ID_MAINWIN_OPEN, "Open the saved project");
    element = serialPortElement();
    ASSERT_NE(element, nullptr) << "the element did not come back";
    step("the serial-port page of the opened project", [&] {
        wxWindow *page = showPage(element);
        auto *port = field<wxComboBox>(page, "Port");
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(utf8(port->GetValue()), far.port());
        EXPECT_EQ(chosen(page, "Baud rate"), "19200");
        EXPECT_EQ(chosen(page, "Data bits"), "7");
        EXPECT_EQ(chosen(page, "Parity"), "Even");
        EXPECT_EQ(chosen(page, "Stop bits"), "2");
        EXPECT_EQ(chosen(page, "Wait for the answer"), "Yes");
    });
    uint8_t params[110] = {};
    int count = 0;
    ASSERT_EQ(skrv_get_element_value(int(element->uid), &count, "SerialParams", params, nullptr), RUVO_OK);
    EXPECT_STREQ(reinterpret_cast<const char *>(params), far.port().c_str());
    EXPECT_EQ(std::memcmp(params, saved.data() + record + 4, 96), 0);
    EXPECT_EQ(std::memcmp(params + 96, saved.data() + record + 100, 14), 0) << "host and page disagree";

    // A run sends the text at the chosen rate and waits for the answer.
    shellLayout.entityPanel->unselectAll();
    const size_t questions = asked.size();
    ASSERT_EQ(skrv_exec_ui_cmd(3016), RUVO_OK);
    EXPECT_TRUE(skrvtest::waitFor([&] { return far.received().find("HELLO") != std::string::npos; }, 30000))
        << "the run sent nothing to the port";
    const termios opened = far.settings();
    EXPECT_EQ(cfgetospeed(&opened), speed_t(B19200));
    EXPECT_TRUE(opened.c_cflag & CSTOPB) << "one stop bit";
    EXPECT_EQ(skrv_is_marking_finished(), 0) << "the run reads as ended while the element waits for its answer";
    far.send("OK\r\n");
    EXPECT_TRUE(skrvtest::waitFor([] { return skrv_is_marking_finished() == 1; }, 30000)) << "the run did not end";
    EXPECT_EQ(asked.size(), questions) << "the run asked: " << asked.back();
}

}  // namespace
