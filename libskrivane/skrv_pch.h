// Precompiled header of the engine: the wxWidgets and standard headers that
// nearly every source includes.
#pragma once
#ifdef __cplusplus
#include <wx/wx.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#endif
