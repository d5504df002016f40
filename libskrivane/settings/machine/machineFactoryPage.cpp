// The page "Smart Factory": machine name, Smart Interface, MQTT, HERMES and
// the conveyor move of the HERMES hand-over.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>

#include "marking/links/factoryLinks.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"
#include "settings/machine/DlgMachineSettings.h"
#include "settings/machine/machineSettingsRules.h"

namespace {

// Bounds of the three port inputs on this page. portOf uses the same pair, so a start value lies
// inside what the spin control accepts.
constexpr int kPortMin = 1025, kPortMax = 65535;

// Moves a stored port to the nearer bound for display: 0 or 80 becomes 1025, 70000 becomes 65535.
// The record keeps its old value until applyFactoryPage writes back what the control shows.
int portOf(int32_t stored) { return stored < kPortMin ? kPortMin : stored > kPortMax ? kPortMax : stored; }

}  // namespace

// Creates the inputs from project->machine and collects those that depend on a main checkbox in
// mqttControls or hermesControls, which updateFactoryControls enables as groups. The record is
// only read here; applyFactoryPage does the writing.
void DlgMachineSettings::buildFactoryPage() {
    wxGridBagSizer *grid;
    factoryPage = newPage(&grid);
    wxWindow *p = factoryPage;
    const machineSettings &m = project->machine;
    // init may be null; the inputs then get 0 as their keyboard setting.
    const uint8_t keys = init ? init->virtualKeyboard : 0;
    auto text = [&](const wxString &s) { return new wxStaticText(p, wxID_ANY, s); };
    auto label = [&](const char *s) { return text(translate(s) + ":"); };
    // The size 256 must match the one in the store helper of applyFactoryPage, which writes the
    // same fields.
    auto field = [&](int id, const uint8_t *stored, long style = 0) {
        return new ruvoTextCtrl(p, id, readTextField(stored, 256), wxDefaultPosition, wxSize(200, -1), style, keys);
    };
    auto line = [&](int row, int col, int span) {
        grid->Add(new wxStaticLine(p), wxGBPosition(row, col), wxGBSpan(1, span), wxEXPAND);
    };
    const int centred = wxALIGN_CENTER_VERTICAL;

    grid->Add(label("Machine name"), wxGBPosition(0, 0), wxDefaultSpan, centred);
    machineName = field(ID_MACHINE_NAME, m.machineName, wxTE_PROCESS_ENTER);
    connectInput(machineName);
    grid->Add(machineName, wxGBPosition(0, 1), wxGBSpan(1, 3), wxEXPAND);
    line(1, 0, 6);
    smartInterface = new wxCheckBox(p, ID_SMART, translate("Enable Smart Interface"));
    // This bit has the opposite sense of the others: set means off. A record with flags 0
    // therefore shows the box checked, and applyFactoryPage negates the value again.
    smartInterface->SetValue(!(m.factoryLinkFlags & FACTORY_LINK_SMART_OFF));
    grid->Add(smartInterface, wxGBPosition(2, 0), wxGBSpan(1, 4));
    line(3, 0, 6);
    mqtt = new wxCheckBox(p, ID_MQTT, translate("Enable MQTT connection"));
    mqtt->SetValue(m.factoryLinkFlags & FACTORY_LINK_MQTT);
    grid->Add(mqtt, wxGBPosition(4, 0), wxGBSpan(1, 4));
    // Places a control and registers it with the MQTT group. What goes straight to the grid, such
    // as the separator lines, is not switched with the checkbox.
    auto mqttItem = [&](wxWindow *w, int row, int col, int span = 1, int flags = 0) {
        grid->Add(w, wxGBPosition(row, col), wxGBSpan(1, span), flags);
        mqttControls.push_back(w);
    };
    mqttItem(text(translate("IP")), 5, 1);
    mqttItem(text(translate("Port")), 5, 3);
    mqttItem(label("Broker"), 6, 0, 1, centred);
    mqttBroker = field(ID_MQTT_BROKER, m.mqttBroker);
    mqttItem(mqttBroker, 6, 1, 2, wxEXPAND);
    mqttPort = new ruvoSpinCtrl(p, ID_MQTT_PORT, portOf(m.mqttPort), kPortMin, kPortMax, wxDefaultPosition,
                                wxDefaultSize, wxSP_ARROW_KEYS, keys);
    mqttItem(mqttPort, 6, 3);
    line(7, 1, 5);
    mqttItem(text(translate("Username")), 8, 1);
    mqttItem(text(translate("Password")), 8, 3);
    mqttItem(label("Credentials"), 9, 0, 1, centred);
    mqttUser = field(ID_MQTT_USER, m.mqttUser);
    mqttItem(mqttUser, 9, 1, 2, wxEXPAND);
    // The password is never shown on the screen.
    mqttPassword = field(ID_MQTT_PASSWORD, m.mqttPassword, wxTE_PASSWORD);
    mqttItem(mqttPassword, 9, 3, 2, wxEXPAND);
    line(10, 1, 5);
    mqttItem(label("Topic basename"), 11, 0, 1, centred);
    topicBase = field(ID_TOPIC_BASE, m.mqttTopicBase);
    mqttItem(topicBase, 11, 1, 2, wxEXPAND);
    // Stays empty until updateFactoryControls fills it from the machine name.
    topicLabel = text(wxEmptyString);
    mqttItem(topicLabel, 11, 3, 2, centred);
    line(12, 0, 6);

    hermes = new wxCheckBox(p, ID_HERMES, translate("Enable Hermes automatic control") + " (IPC-HERMES-9852)");
    hermes->SetValue(m.factoryLinkFlags & FACTORY_LINK_HERMES);
    grid->Add(hermes, wxGBPosition(13, 0), wxGBSpan(1, 5));
    // Counterpart of mqttItem for the HERMES group.
    auto hermesItem = [&](wxWindow *w, int row, int col, int span = 1, int flags = 0) {
        grid->Add(w, wxGBPosition(row, col), wxGBSpan(1, span), flags);
        hermesControls.push_back(w);
    };
    hermesItem(text(translate("IP")), 14, 1);
    hermesItem(text(translate("Port")), 14, 3);
    hermesItem(label("Previous machine"), 15, 0, 1, centred);
    hermesPrevIp = field(ID_HERMES_PREV_IP, m.hermesPreviousHost);
    hermesItem(hermesPrevIp, 15, 1, 2, wxEXPAND);
    hermesPrevPort = new ruvoSpinCtrl(p, ID_HERMES_PREV_PORT, portOf(m.hermesPreviousPort), kPortMin, kPortMax,
                                      wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, keys);
    hermesItem(hermesPrevPort, 15, 3);
    hermesItem(label("Next machine"), 16, 0, 1, centred);
    // The next machine has a port but no address: under IPC-HERMES-9852 the downstream machine
    // opens the connection to the upstream one, so an address is needed only for the previous
    // machine.
    hermesNextPort = new ruvoSpinCtrl(p, ID_HERMES_NEXT_PORT, portOf(m.hermesNextPort), kPortMin, kPortMax,
                                      wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, keys);
    hermesItem(hermesNextPort, 16, 3);
    line(17, 1, 5);
    hermesItem(label("Conveyor axis"), 18, 0, 1, centred);
    // The stored byte is the position in entries, so their order is part of the stored format. A
    // position the list does not have falls back to the first entry: with two entries, a stored 5
    // selects 0.
    auto choice = [&](int id, std::initializer_list<const char *> entries, uint8_t stored) {
        auto *c = new wxChoice(p, id);
        for (const char *e : entries) c->Append(translate(e));
        c->SetSelection(stored < c->GetCount() ? stored : 0);
        return c;
    };
    conveyorOutput = choice(ID_CONVEYOR_OUTPUT, {"OUT2", "OUT3"}, m.conveyorOutput);
    conveyorAxis = choice(ID_CONVEYOR_AXIS, {"A", "B", "C", "D"}, m.conveyorAxis);
    conveyorDirection = choice(ID_CONVEYOR_DIRECTION, {"Move forward", "Move backward"}, m.conveyorDirection);
    hermesItem(conveyorOutput, 18, 1);
    hermesItem(conveyorAxis, 18, 2);
    hermesItem(conveyorDirection, 18, 3);
    hermesItem(label("TransportFinished distance"), 19, 0, 1, centred);
    // Stored in micrometres and shown in millimetres: 25500 becomes 25.5. The divisor is a double
    // because an integer division would drop the fraction.
    transportDistance = new ruvoFloatCtrl(p, ID_TRANSPORT_DISTANCE, m.transportFinishedDistance / 1000.0, 3,
                                          wxDefaultPosition, wxSize(100, -1), 0, keys);
    hermesItem(transportDistance, 19, 1);
    hermesItem(text(translate("mm")), 19, 2, 1, centred);
    hermesRemote = new wxCheckBox(p, ID_HERMES_REMOTE, translate("Enable Hermes remote configuration"));
    hermesRemote->SetValue(m.factoryLinkFlags & FACTORY_LINK_HERMES_REMOTE);
    hermesItem(hermesRemote, 20, 0, 4);
    finishPage(factoryPage, grid);
}

// Works from the checkboxes as they stand, not from the stored flags, so the groups follow a click
// before anything is applied. The page must have been built.
void DlgMachineSettings::updateFactoryControls() {
    const bool withMqtt = mqtt->GetValue(), withHermes = hermes->GetValue();
    for (wxWindow *w : mqttControls) w->Enable(withMqtt);
    for (wxWindow *w : hermesControls) w->Enable(withHermes);
    topicLabel->SetLabel(machineName->GetValue() + translate("/"));
}

// Copies the inputs into project->machine and passes the new texts on to the sockets and the trace
// log, each of which may be null. The setters receive the record's fields, not the control texts,
// so a field has to be stored before the call that uses it.
void DlgMachineSettings::applyFactoryPage() {
    machineSettings &m = project->machine;
    // Changes a single bit and leaves the other bits of factoryLinkFlags as they were.
    auto flag = [&m](int32_t bit, bool on) {
        if (on)
            m.factoryLinkFlags |= bit;
        else
            m.factoryLinkFlags &= ~bit;
    };
    // Longer input is cut without a message: of a name with 200 characters the first 128 are kept.
    auto store = [](uint8_t *field, const wxString &value) { writeTextField(field, 256, value.Left(128)); };
    flag(FACTORY_LINK_SMART_OFF, !smartInterface->GetValue());
    store(m.machineName, machineName->GetValue());
    if (smartSocket) smartSocket->setMachineIdentifier(m.machineName);
    flag(FACTORY_LINK_MQTT, mqtt->GetValue());
    store(m.mqttBroker, mqttBroker->GetValue());
    m.mqttPort = mqttPort->GetValue();
    store(m.mqttTopicBase, topicBase->GetValue());
    // The machine name doubles as the MQTT client id, so both the name and the topic base must be
    // in the record by now.
    if (mqttSocket) {
        mqttSocket->setClientId(m.machineName);
        mqttSocket->setTopicBase(m.mqttTopicBase);
    }
    if (traceLog) traceLog->setMachineName(m.machineName);
    store(m.mqttUser, mqttUser->GetValue());
    store(m.mqttPassword, mqttPassword->GetValue());
    if (mqttSocket) mqttSocket->setCredentials(m.mqttUser, m.mqttPassword);
    flag(FACTORY_LINK_HERMES, hermes->GetValue());
    store(m.hermesPreviousHost, hermesPrevIp->GetValue());
    m.hermesPreviousPort = hermesPrevPort->GetValue();
    m.hermesNextPort = hermesNextPort->GetValue();
    if (hermesSocket) hermesSocket->setMachineIdentifier(m.machineName);
    // GetSelection returns wxNOT_FOUND, which is -1, when nothing is selected. Without the max the
    // cast to uint8_t would store 255.
    m.conveyorOutput = uint8_t(std::max(0, conveyorOutput->GetSelection()));
    m.conveyorAxis = uint8_t(std::max(0, conveyorAxis->GetSelection()));
    m.conveyorDirection = uint8_t(std::max(0, conveyorDirection->GetSelection()));
    // The typed distance is limited before it is converted: 5 mm counts as 10 mm and is stored as
    // 10000, while 12.3456 mm is rounded to 12346.
    m.transportFinishedDistance = int32_t(transportDistanceMicrometres(transportDistance->GetValueUnlimited()));
    // Shows the stored value again, so that the user sees the effect of limit and rounding: a
    // typed 5 now reads as 10.
    transportDistance->SetValue(m.transportFinishedDistance / 1000.0);
    flag(FACTORY_LINK_HERMES_REMOTE, hermesRemote->GetValue());
}
