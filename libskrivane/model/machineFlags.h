// Bits of machineSettings::flags that the "User interface" page of the
// machine settings edits; the slice groups read GENERAL_HIDE_SUPPORT.
#pragma once

#include <cstdint>

constexpr int32_t GENERAL_TREE_IN_TAB = 0x1;
constexpr int32_t GENERAL_NO_START_WARNING = 0x10;
constexpr int32_t GENERAL_HIDE_SUPPORT = 0x200;
constexpr int32_t GENERAL_NO_CENTRE_POINT = 0x400;
constexpr int32_t GENERAL_NO_3D_VIEW = 0x800;
constexpr int32_t GENERAL_KEEP_LOOP_ON_ERROR = 0x1000;
