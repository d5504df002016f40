// Control ids of the pen settings dialog; a field's "To all pens" button
// has the id of its field or row kind above ID_PEN_TO_ALL.
#pragma once

enum {
    ID_PEN_FIELD = 21000,         // + penField
    ID_PEN_TO_ALL = 21100,        // + penField or penCopyKind
    ID_PEN_SENSOR = 21200,        // + parameter number
    ID_PEN_SENSOR_TO_ALL = 21300, // + parameter number
    ID_PEN_GREY_SLIDER = 21400,   // + level
    ID_PEN_GREY_FIELD = 21410,    // + level
    ID_PEN_WIZARD = 21500,
    ID_PEN_HEAD,
    ID_PEN_TO_ALL_HEADS,
    ID_PEN_CHOICE,
    ID_PEN_DELETE,
    ID_PEN_NAME,
    ID_PEN_POWER_SLIDER,
    ID_PEN_POWER2_SLIDER,
    ID_PEN_FREQ_SLIDER,
    ID_PEN_FREQ2_SLIDER,
    ID_PEN_MARK_SLIDER,
    ID_PEN_JUMP_SLIDER,
    ID_PEN_FREQ_SPIN,
    ID_PEN_FREQ2_SPIN,
    ID_PEN_DEFAULT,
    ID_PEN_PILOT,
    ID_PEN_COLOUR,
    ID_PEN_DRAW_OFF,
    ID_PEN_OFF_COLOUR,
    ID_PEN_COLOURED,
    ID_PEN_COLOURED_TO_ALL_HEADS,
    ID_PEN_AFTER_COLOUR,
    ID_PEN_TO_PEN_COLOUR,
    ID_PEN_VARIABLE_POLYGON,
    ID_PEN_AUTO_DELAYS,
    ID_PEN_BITMAP_DEFAULTS,
    ID_PEN_WOBBLE_MODE,
    ID_PEN_SKY,
    ID_PEN_OVERSPEED,
    ID_PEN_GREY,
    ID_PEN_GREY_RESET,
    ID_PEN_DOT_PULSES,
    ID_PEN_DOT_PULSES2,
    ID_PEN_COMPENSATION,
    ID_PEN_COMPENSATION_PICTURE,
    ID_PEN_STANDBY_FREQ,
    ID_PEN_WAVEFORM,
    ID_PEN_RAMP
};
