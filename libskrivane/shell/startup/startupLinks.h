// Start-up steps that are also used later: opening the factory links that
// the machine settings enable, and opening the devices while start-up runs.
#pragma once

// Opens the smart interface, MQTT and HERMES as the machine settings ask
// (nothing with bit 0x400 of "InitShowUI"); shows each link's state on the
// status bar. Always 1.
int startExternalConnections();
// Creates the marking engine when none exists and opens its devices behind a
// progress dialog; a failed open leaves no marking engine.
void openDevicesAtStartup();
