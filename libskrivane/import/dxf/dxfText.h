// Texts of drawing-exchange files as the file means them: UTF-8 from the
// 2007 format on, the drawing's code page before, with \U+XXXX escapes.
#pragma once

#include <wx/string.h>

#include <string>

wxString dxfDecodeText(const std::string &raw, const std::string &version, const std::string &codePage);
