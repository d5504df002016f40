#include "drvx/drvx_util.h"

bool drvx_util_entity_is_group_type(int type) {
    switch (type) {
        case 4:   // group
        case 8:   // split group
        case 9:   // move group
        case 10:  // reference group
        case 11:  // slice group
        case 16:  // slice
        case 17:  // slice cleaner
            return true;
        default:
            return false;
    }
}

bool drvx_util_entity_is_image_type(int type) {
    switch (type) {
        case 6:   // image
        case 7:   // scanner bitmap
        case 12:  // live image
        case 13:  // colour scanner bitmap
            return true;
        default:
            return false;
    }
}
