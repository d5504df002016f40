// Only in the test engine: its data and plug-in folders are those beside the
// program that links it (see takeEngineDirFromProgram).
#include "model/engine_paths.h"

namespace {

const bool programFolder = (takeEngineDirFromProgram(), true);

}  // namespace
