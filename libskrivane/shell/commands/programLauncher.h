// Starts a program of the user's machine (the firmware tool, the custom
// programs of the Help menu) without a shell: the arguments go to it as they
// are, the working folder is the child's alone, and a secret is handed over
// on its standard input, never on its command line.
#pragma once

#include <string>
#include <vector>

// Runs argv[0] with argv in folder (empty: the engine's own working folder).
// input (may be empty) is written to the program's standard input, which is
// then closed. With wait the call returns when the program has ended;
// otherwise at once, and the program is never waited for or left as a
// zombie. 1 when the program was started, 9 when argv is empty or no process
// could be made, 19 when it could not be executed (only known with wait).
int launchProgram(const std::vector<std::string> &argv, const std::string &folder, const std::string &input, bool wait);
