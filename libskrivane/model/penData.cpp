#include "model/penData.h"
#include "model/penViews.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "model/projectData.h"

namespace {

const penList *referenceList(const projectData *data) { return data ? data->penLists[0] : nullptr; }

constexpr uint32_t PEN_MARK_FLAGS = PEN_FLAG_DEFAULT | PEN_FLAG_PILOT;

// Colours of the first new pens; later ones are drawn at random.
const uint32_t NEW_PEN_COLOURS[] = {0x0000E5, 0xE500E5, 0xE50000, 0xE5E500, 0x00B000, 0x00B0E5};

uint32_t channelSum(uint32_t colour) { return (colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF); }

// A colour that is neither too dark nor a washed-out middle grey: channel
// sums strictly between 450 and 700 are drawn again, at most 30 draws.
uint32_t randomPenColour() {
    uint32_t colour = 0;
    for (int draw = 0; draw < 30; ++draw) {
        uint32_t high = static_cast<uint32_t>(std::rand());
        uint32_t low = static_cast<uint32_t>(std::rand());
        colour = ((high << 8) | (low & 0xFF)) & 0xFFFFFF;
        uint32_t sum = channelSum(colour);
        if (sum <= 450 || sum >= 700) break;
    }
    return colour;
}

uint32_t newPenColour(int index) {
    if (index >= 0 && index < static_cast<int>(sizeof(NEW_PEN_COLOURS) / sizeof(NEW_PEN_COLOURS[0])))
        return NEW_PEN_COLOURS[index];
    return randomPenColour();
}

// Replaces the zero values of the pen's process-controller table with the
// defaults the controllers reported when they were opened.
void fillProcessDefaults(penData &pen, const projectData *data) {
    for (int controller = 0; controller < SKRV_PROCESS_CONTROLLER_COUNT; ++controller) {
        const uint8_t *defaults = data->deviceRuntime.processControllers[controller].section + PROCESS_SECTION_DEFAULTS;
        for (int entry = 0; entry < 20; ++entry) {
            int32_t &value = pen.processControllerTable[controller * 20 + entry];
            if (value == 0) std::memcpy(&value, defaults + 4 * entry, sizeof(value));
        }
    }
}

}  // namespace

penData *allocPen() { return static_cast<penData *>(std::calloc(1, sizeof(penData))); }

penData *clonePen(const penData &source) {
    penData *pen = static_cast<penData *>(std::malloc(sizeof(penData)));
    if (pen) std::memcpy(pen, &source, sizeof(penData));
    return pen;
}

void releasePen(penData *pen) { std::free(pen); }

wxString getPenName(const penData &pen) { return readTextField(pen.name, sizeof(pen.name)); }

void setPenName(penData &pen, const wxString &name) { writeTextField(pen.name, sizeof(pen.name), name); }

int getDefaultPenIndex(const projectData *data) {
    const penList *list = referenceList(data);
    if (!list) return 0;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->flags & PEN_FLAG_DEFAULT) return static_cast<int>(i);
    return 0;
}

int getPilotPenIndex(const projectData *data) {
    const penList *list = referenceList(data);
    if (list)
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i]->flags & PEN_FLAG_PILOT) return static_cast<int>(i);
    return getDefaultPenIndex(data);
}

int penData::findIndex(const projectData *data) const {
    const penList *list = referenceList(data);
    if (!list || list->empty()) return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i] == this) return static_cast<int>(i);
    for (size_t i = 0; i < list->size(); ++i) {
        const penData &other = *(*list)[i];
        if (other.frequency == frequency && other.power == power && other.laserOffDelay == laserOffDelay &&
            other.jumpSpeed == jumpSpeed && other.laserOnDelay == laserOnDelay && other.markSpeed == markSpeed &&
            other.polygonDelay == polygonDelay && other.spotSize == spotSize &&
            (other.flags & ~PEN_MARK_FLAGS) == (flags & ~PEN_MARK_FLAGS))
            return static_cast<int>(i);
    }
    return -1;
}

int findPenByColour(uint8_t red, uint8_t green, uint8_t blue, const projectData *data) {
    const penList *list = referenceList(data);
    if (!list) return -1;
    const uint32_t colour = red + green * 256u + blue * 65536u;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->colour == colour) return static_cast<int>(i);
    return -1;
}

void copyPenParameters(penData &target, const penData &source) {
    target.power = source.power;
    target.frequency = source.frequency;
    target.jumpSpeed = source.jumpSpeed;
    target.markSpeed = source.markSpeed;
    target.laserOffDelay = source.laserOffDelay;
    target.laserOnDelay = source.laserOnDelay;
    target.polygonDelay = source.polygonDelay;
    target.spotSize = source.spotSize;
    target.flags = source.flags & ~PEN_MARK_FLAGS;
}

void setPenColour(int index, uint32_t colour, projectData *data) {
    penList *list = data ? data->penLists[0] : nullptr;
    if (!list || index < 0 || index >= static_cast<int>(list->size())) return;
    penData &pen = *(*list)[index];
    const uint32_t background = data->settings.backgroundColour;
    uint32_t off = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t blended = (3 * ((background >> shift) & 0xFF) + ((colour >> shift) & 0xFF)) / 4;
        off |= blended << shift;
    }
    pen.colour = colour;
    pen.offColour = off;
}

bool addPens(size_t count, projectData *data, wxString *name) {
    if (!data) return false;
    // New pens never carry the default mark, so the pen they copy stays the
    // same for all of them: looked up once, a project that names a pen far
    // down the list grows it in one pass.
    const int defaultIndex = getDefaultPenIndex(data);
    for (size_t made = 0; made < count; ++made) {
        int newIndex = -1;
        wxString newName;
        for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
            penList *list = data->penLists[head];
            const penList *reference = data->penLists[0];
            if (!list || !reference) continue;
            penData *pen = nullptr;
            if (reference->empty()) {
                // Without a pen to copy the new pen starts from the values a
                // new project gives its standard pen.
                pen = allocPen();
                if (pen) setNewProjectPen(*pen, 0);
            } else {
                pen = clonePen(*(*reference)[defaultIndex]);
            }
            if (!pen) return false;
            fillProcessDefaults(*pen, data);
            try {
                list->push_back(pen);
            } catch (...) {
                releasePen(pen);
                return false;
            }
            const int index = static_cast<int>(list->size()) - 1;
            setPenName(*pen, wxString::Format("Pen %d", index));
            pen->flags &= ~PEN_MARK_FLAGS;
            // Names, colours and marks are read from list 0 only, so only its
            // new pen is coloured; the pens of the other lists keep the
            // colour they were copied with.
            if (head == 0) {
                setPenColour(index, newPenColour(index), data);
                newIndex = index;
                newName = getPenName(*pen);
            }
        }
        if (name) *name = newName;
        if (newIndex >= 0 && penAddedToViews())
            penAddedToViews()(newIndex, newName, (*data->penLists[0])[newIndex]->colour);
    }
    return true;
}

penAddedView &penAddedToViews() {
    static penAddedView view;
    return view;
}

bool addPen(wxString *name, projectData *data) { return addPens(1, data, name); }
