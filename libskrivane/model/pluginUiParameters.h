// What an element kind shows in the user interface (name, icons, the
// capability words of its plug-in), and what the 3-D view keeps of an element.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class wxBitmap;

// Capability word 1: the plug-in's elements carry no geometry of their own.
constexpr uint32_t PLUGIN_CAP1_COMMAND_ELEMENT = 0x1;
// Capability word 2: regenerate command elements on refresh; ask for a linked shadow element.
constexpr uint32_t PLUGIN_CAP2_REGENERATE = 0x1;
constexpr uint32_t PLUGIN_CAP2_LINKED_SHADOW = 0x200;

class pluginUiParameters {
  public:
    explicit pluginUiParameters(bool owned = false);
    // Frees name, description and colour; the icons are shared and stay.
    ~pluginUiParameters() = default;

    // Empty texts, no icons, capability words 0, image indices -1, flag 0,
    // the stock colour and the given owned flag.
    void reset(bool owned);
    // A new owned record with name, description, icons and capability words
    // copied (image indices -1); null when memory runs out.
    pluginUiParameters *clone() const;
    // Copies every field.
    void assign(const pluginUiParameters &source);

    wxString name;
    wxString description;
    wxBitmap *smallIcon = nullptr;
    wxBitmap *largeIcon = nullptr;
    void *further = nullptr;
    int32_t imageIndex[2] = {-1, -1};  // in the element tree's image list; -1 not yet added
    uint32_t capabilities1 = 0;
    uint32_t capabilities2 = 0;
    uint8_t owned = 0;  // the record belongs to the element and is deleted with it
    uint8_t flag = 0;
    wxColour colour;
    uint32_t commandId = 0;

  private:
    pluginUiParameters(const pluginUiParameters &) = default;
    pluginUiParameters &operator=(const pluginUiParameters &) = default;
};

// The colour elements and UI-parameter records start with.
wxColour stockElementColour();

// GL objects of one element in the 3-D view.
struct entityGlCache {
    uint8_t state = 0;  // 0 nothing on the card; 1 stale, rebuilt at the next paint
    uint32_t vertexArray = 0;
    uint32_t buffers[2] = {0, 0};
    std::vector<float> vertices[2];
    uint32_t program = 0;
    uint8_t flags[2] = {0, 1};
    uint32_t texture = 0;

    // Empties the vectors, zeroes ids and state (flags 0 and 1).
    void clear();
    // Deletes the GL objects that exist (needs the view's GL context while
    // any does), then clears.
    void release();
};
