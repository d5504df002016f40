#include "model/shellCommands.h"

#include <atomic>

// The link that stands in while the shell has registered none: every call
// does nothing and every answer is the one for "no main window".
commandsLink::~commandsLink() = default;

void commandsLink::postCommand(int) {}
void commandsLink::enableCommand(int, bool) {}
void commandsLink::enablePluginTools(bool, bool) {}
void commandsLink::commandNotAvailable(int) {}
const std::map<int, wxString> *commandsLink::templateTable() const { return nullptr; }
void commandsLink::selectStoredPreset() {}
wxMenuItem *commandsLink::startVideoItem() const { return nullptr; }
void commandsLink::updateVisionMenu(bool) {}
void commandsLink::applyUserPrivileges(projectData *) {}
void commandsLink::importRasterImage() {}

namespace {
commandsLink noCommandsLink;
// Read from every thread (marking runs, relayed commands), set at load and unload.
std::atomic<commandsLink *> registeredCommandsLink{nullptr};
}  // namespace

commandsLink &shellCommands() {
    commandsLink *link = registeredCommandsLink.load(std::memory_order_acquire);
    return link ? *link : noCommandsLink;
}

void setCommandsLink(commandsLink *link) { registeredCommandsLink.store(link, std::memory_order_release); }
