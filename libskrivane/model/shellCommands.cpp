#include "model/shellCommands.h"

#include "model/shellLinkSlot.h"

// The link that stands in while the shell has registered none: every call
// does nothing and every answer is the one for "no main window".
commandsLink::~commandsLink() = default;

void commandsLink::postCommand(int) {}
void commandsLink::enableCommand(int, bool) {}
void commandsLink::enablePluginTools(bool, bool) {}
const std::map<int, wxString> *commandsLink::templateTable() const { return nullptr; }
void commandsLink::selectStoredPreset() {}
wxMenuItem *commandsLink::startVideoItem() const { return nullptr; }
void commandsLink::updateVisionMenu(bool) {}
void commandsLink::applyUserPrivileges(projectData *) {}
void commandsLink::importRasterImage() {}

commandsLink &shellCommands() { return shellLinkSlot<commandsLink>::current(); }

void setCommandsLink(commandsLink *link) { shellLinkSlot<commandsLink>::set(link); }
