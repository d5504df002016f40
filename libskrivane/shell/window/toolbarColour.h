// Background colours of toolbars. Under GTK 3 a toolbar draws its own
// background from the theme, so the colour is also given to it as a style.
#pragma once

class wxColour;
class wxToolBar;

void setToolbarBackground(wxToolBar *bar, const wxColour &colour);
