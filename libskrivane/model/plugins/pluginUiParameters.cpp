/*
 * Sets the plug-ins' user-interface records to their starting values and copies them, and empties
 * or frees what the 3-D view holds in OpenGL for an element. Release deletes the GL objects and
 * then calls clear, which only forgets their ids.
 */
#include "model/plugins/pluginUiParameters.h"

#include <epoxy/gl.h>

#include <new>

wxColour stockElementColour() { return wxColour(0, 0, 0); }

void pluginUiParameters::reset(bool ownedFlag) {
    name.clear();
    description.clear();
    smallIcon = nullptr;
    largeIcon = nullptr;
    further = nullptr;
    imageIndex[0] = imageIndex[1] = -1;
    capabilities1 = 0;
    capabilities2 = 0;
    owned = ownedFlag ? 1 : 0;
    flag = 0;
    colour = stockElementColour();
    commandId = 0;
}

// Only texts, icons and capability words are carried over; the rest stays as the constructor made
// it. The caller owns the result, null when memory runs out.
pluginUiParameters *pluginUiParameters::clone() const {
    pluginUiParameters *copy = new (std::nothrow) pluginUiParameters(true);
    if (!copy) return nullptr;
    copy->name = name;
    copy->description = description;
    copy->smallIcon = smallIcon;
    copy->largeIcon = largeIcon;
    copy->capabilities1 = capabilities1;
    copy->capabilities2 = capabilities2;
    return copy;
}

void pluginUiParameters::assign(const pluginUiParameters &source) {
    if (&source != this) *this = source;
}

void entityGlCache::clear() {
    state = 0;
    vertexArray = 0;
    buffers[0] = buffers[1] = 0;
    counts.clear();
    counts.shrink_to_fit();
    modes.clear();
    modes.shrink_to_fit();
    program = 0;
    hidden = 0;
    colourPending = 1;
    texture = 0;
}

void entityGlCache::release() {
    // Ids are only ever set by the 3-D view, with its context current.
    if (program) glDeleteProgram(program);
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    // One non-zero id is enough, as glDeleteBuffers ignores zeros.
    if (buffers[0] || buffers[1]) glDeleteBuffers(2, buffers);
    if (texture) glDeleteTextures(1, &texture);
    clear();
}
