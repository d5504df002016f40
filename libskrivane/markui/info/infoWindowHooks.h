// Hands the marking engine the information windows' entries (markingHost);
// called once at start-up.
#pragma once

void installInfoWindowHooks();
