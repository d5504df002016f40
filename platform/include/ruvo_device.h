/* The device plug-in interface, shared by the engine and every device
 * plug-in (scanner controller cards, laser controllers, Z-shifters, motion
 * and process controllers, video capture): the entry points a plug-in
 * exports, its IO flag words and capability bits, the device kinds, the
 * subtypes of the command blocks and the records they carry, and the
 * information record a plug-in fills.
 *
 * Byte order: the parameters and data of type 6 and 7 blocks are big-endian
 * unless a field says otherwise; image-block headers and the information
 * record are in host order. Coordinates in blocks are micrometres. */
#ifndef RUVO_DEVICE_H
#define RUVO_DEVICE_H

#include <stddef.h>
#include <stdint.h>

#include "ruvo_util.h"

/* ---- Device kinds (u32 at byte 4 of the information record) ---- */
#define RUVO_DEVICE_KIND_SCANNER 1u
#define RUVO_DEVICE_KIND_MOTION 2u
#define RUVO_DEVICE_KIND_VIDEO 4u
#define RUVO_DEVICE_KIND_LASER 8u
#define RUVO_DEVICE_KIND_ZSHIFTER 16u
#define RUVO_DEVICE_KIND_PROCESS 64u

/* ---- Capability word (ruvo_get_capabilities) ---- */
/* Accepts the values of its configuration dialog by name. */
#define RUVO_CAPABILITY_CONFIG_VALUES 0x100u
/* Reports through the IO callback; ruvo_set_io_callback must exist. */
#define RUVO_CAPABILITY_IO_CALLBACK 0x200u
/* Set: the engine never matches, opens or offers the plug-in. */
#define RUVO_CAPABILITY_UNUSABLE 0x80000000u

/* ---- Create flags of ruvo_create_instance2 ---- */
/* Scanner heads get the open mode (0 marking, 4, 8, 16 data storage); other
 * devices 0; the loader's short-lived query instance 2. */
#define RUVO_CREATE_QUERY 2u

/* ---- IO flag words (inputs, outputs, first argument of the callback) ----
 * Bits 0-7 digital IO 0-7, 8-15 numeric IO 0-7, 16-23 character IO 0-7,
 * 24-31 binary IO 0-7. The IO numbers of the value functions are the bit
 * positions within their group. */
#define RUVO_DIGI_IO(n) (0x1u << (n))
#define RUVO_NUM_IO(n) (0x100u << (n))
#define RUVO_CHAR_IO(n) (0x10000u << (n))
#define RUVO_BIN_IO(n) (0x1000000u << (n))
#define RUVO_DIGI_IO0 0x01u
#define RUVO_DIGI_IO6 0x40u
#define RUVO_NUM_IO0 0x100u
#define RUVO_NUM_IO5 0x2000u
#define RUVO_CHAR_IO2 0x40000u
#define RUVO_CHAR_IO4 0x100000u
#define RUVO_CHAR_IO5 0x200000u
#define RUVO_BIN_IO0 0x1000000u
#define RUVO_BIN_IO7 0x80000000u
#define RUVO_DIGI_IO_MASK 0xFFu
#define RUVO_NUM_IO_MASK 0xFF00u
#define RUVO_CHAR_IO_MASK 0xFF0000u
#define RUVO_BIN_IO_MASK 0xFF000000u

/* IO numbers with a fixed meaning. */
#define RUVO_IO_BUSY 6         /* digital output 6: busy state; digital input 6: head 0's busy copy */
#define RUVO_IO_RESULT 5       /* numeric output 5: the device's result code */
#define RUVO_IO_HEAD_CMD 6     /* numeric input 6 of a head: 1..4 after opening, 5..8 referencing, 0 stop */
#define RUVO_IO_STATUS_TEXT 4  /* character output 4: status text while opening */
#define RUVO_IO_BLOCKS 7       /* binary input and output 7: command blocks and reports */
#define RUVO_IO_OTHER_BLOCKS 8 /* binary output fetched for reports of outputs 0-6 */

/* ---- Block types and subtypes ---- */
#define RUVO_BIN_TYPE_PROCESS 6

#define RUVO_BIN_SUBTYPE_STRUCT_CTRL 2
#define RUVO_BIN_SUBTYPE_STRUCT_CTRLEND 3
#define RUVO_BIN_SUBTYPE_STRUCT_PENPARAMS 4
#define RUVO_BIN_SUBTYPE_STRUCT_ZMOVE 5
#define RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL 6
#define RUVO_BIN_SUBTYPE_STRUCT_INPUTCTRL 7
#define RUVO_BIN_SUBTYPE_STRUCT_WAITTRIG 8
#define RUVO_BIN_SUBTYPE_STRUCT_BITMAPPOS 9
#define RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRLQUEUED 11
#define RUVO_BIN_SUBTYPE_STRUCT_JOBSTART 13
#define RUVO_BIN_SUBTYPE_STRUCT_JOBEND 14
#define RUVO_BIN_SUBTYPE_STRUCT_LASERSTART 15
#define RUVO_BIN_SUBTYPE_STRUCT_LASERSTANDBY 16
#define RUVO_BIN_SUBTYPE_STRUCT_STOPOUTPUT 17
#define RUVO_BIN_SUBTYPE_STRUCT_STATEREQUEST 18
#define RUVO_BIN_SUBTYPE_STRUCT_AXISPOS 22
#define RUVO_BIN_SUBTYPE_STRUCT_STOREDEND 25
#define RUVO_BIN_SUBTYPE_STRUCT_JOBSTARTED 26
#define RUVO_BIN_SUBTYPE_STRUCT_SLICEBEGIN 27
#define RUVO_BIN_SUBTYPE_STRUCT_SLICEEND 28
#define RUVO_BIN_SUBTYPE_STRUCT_HALTREQUEST 29
#define RUVO_BIN_SUBTYPE_STRUCT_MOTIONSTOP 30
#define RUVO_BIN_SUBTYPE_STRUCT_HALT 31
#define RUVO_BIN_SUBTYPE_STRUCT_IDLETIMEOUT 32
#define RUVO_BIN_SUBTYPE_STRUCT_CONTOUREND 33
#define RUVO_BIN_SUBTYPE_STRUCT_JOBDONE 34
#define RUVO_BIN_SUBTYPE_STRUCT_VERSIONTEXT 37
#define RUVO_BIN_SUBTYPE_STRUCT_PENEXT 42
#define RUVO_BIN_SUBTYPE_STRUCT_TOOLCHANGE 43
#define RUVO_BIN_SUBTYPE_STRUCT_STOREDELEMENT 44
#define RUVO_BIN_SUBTYPE_STRUCT_INPUTTEXT 45

#define RUVO_BIN_SUBTYPE_PROCESS_PEN 61 /* type 6: a pen's 20 process parameters */
#define RUVO_BIN_SUBTYPE_IMAGE_GREY 17  /* type 2: one grey byte per pixel */
#define RUVO_BIN_SUBTYPE_IMAGE_MASK 18  /* type 2: one bit per pixel, MSB first */

/* ---- structCtrlData: data of RUVO_BIN_SUBTYPE_STRUCT_CTRL (and, without
 * points, of RUVO_BIN_SUBTYPE_STRUCT_PENEXT) ---- */
#define RUVO_CTRL_OFS_FLAGS 0 /* u32 */
#define RUVO_CTRL_OFS_LASER 4 /* u8: 1 laser on after each point, 0 off */
#define RUVO_CTRL_OFS_COUNT 6 /* u16 point count */
#define RUVO_CTRL_OFS_POWER 8 /* u32 fields, each valid under its flag */
#define RUVO_CTRL_OFS_FREQUENCY 12
#define RUVO_CTRL_OFS_JUMP_SPEED 16
#define RUVO_CTRL_OFS_MARK_SPEED 20
#define RUVO_CTRL_OFS_LASER_OFF_DELAY 24
#define RUVO_CTRL_OFS_LASER_ON_DELAY 28
#define RUVO_CTRL_OFS_JUMP_DELAY 32
#define RUVO_CTRL_OFS_MARK_DELAY 36
#define RUVO_CTRL_OFS_POLYGON_DELAY 40
#define RUVO_CTRL_OFS_SPOT_SIZE 44
#define RUVO_CTRL_OFS_POINTS 56 /* i32 x, y, z per point */
#define RUVO_CTRL_HEAD_SIZE 56
#define RUVO_CTRL_POINT_SIZE 12
/* Data size of a vector block carrying n points: room for one point more,
 * which stays zero. Blocks of 0 or 1 point have 68 data bytes. */
#define RUVO_CTRL_DATA_SIZE(n) \
    (RUVO_CTRL_HEAD_SIZE + RUVO_CTRL_POINT_SIZE + ((n) <= 1 ? 0 : RUVO_CTRL_POINT_SIZE * (n)))
#define RUVO_PENEXT_DATA_SIZE 68

#define RUVO_CTRL_FLAG_3D 0x4u      /* the head is a 3-D head */
#define RUVO_CTRL_FLAG_MARKING 0x8u /* marking and jump blocks; clear on pilot vectors */
#define RUVO_CTRL_FLAG_POWER 0x10u
#define RUVO_CTRL_FLAG_FREQUENCY 0x20u
#define RUVO_CTRL_FLAG_JUMP_SPEED 0x40u
#define RUVO_CTRL_FLAG_MARK_SPEED 0x80u
#define RUVO_CTRL_FLAG_LASER_OFF_DELAY 0x100u
#define RUVO_CTRL_FLAG_LASER_ON_DELAY 0x200u
#define RUVO_CTRL_FLAG_JUMP_DELAY 0x400u
#define RUVO_CTRL_FLAG_MARK_DELAY 0x800u
#define RUVO_CTRL_FLAG_POLYGON_DELAY 0x1000u
#define RUVO_CTRL_FLAG_SPOT_SIZE 0x2000u
#define RUVO_CTRL_FLAG_FIRST_POINT 0x10000u /* the first point carries point flag 0x80 */
#define RUVO_CTRL_FLAG_POLYGON_DELAY_VARIANT 0x20000u

/* A head's position report (RUVO_BIN_SUBTYPE_STRUCT_CTRL from a head): x, y,
 * z at data offsets 56, 60, 64 as host-order i32 micrometres. */
#define RUVO_POSITION_REPORT_SIZE (RUVO_CTRL_OFS_POINTS + 3 * 4)

/* Fixed data sizes of the other records. */
#define RUVO_PENPARAMS_DATA_SIZE 116
#define RUVO_ZMOVE_DATA_SIZE 136
#define RUVO_BITMAPPOS_DATA_SIZE 28
#define RUVO_STOREDELEMENT_DATA_SIZE 364
#define RUVO_INPUTTEXT_DATA_SIZE 804
#define RUVO_PROCESS_PEN_DATA_SIZE 80
#define RUVO_VERSION_TEXT_MAX 1000

/* ---- ioControlData: the input/output record of a head (472 bytes) ----
 * Multi-byte fields are big-endian. The flags word names the valid fields;
 * its bits are the output port kinds. */
typedef struct ioControlData {
    uint8_t flags[4];           /* 0 */
    uint8_t laserPort1;         /* 4: 0x1 / 0x800000 */
    uint8_t laserPort2;         /* 5: 0x2 / 0x1000000 */
    uint8_t digital1;           /* 6: 0x2000 "Digital 1 (8 Bit)" */
    uint8_t digital2;           /* 7: 0x4000 */
    uint8_t digital1Mask;       /* 8 */
    uint8_t digital2Mask;       /* 9 */
    uint8_t digital16_1[2];     /* 10: 0x8000 */
    uint8_t digital16_2[2];     /* 12: 0x10000 */
    uint8_t digital16_1Mask[2]; /* 14 */
    uint8_t digital16_2Mask[2]; /* 16 */
    uint8_t value18;            /* 18: 0x4 */
    uint8_t value19;            /* 19: 0x8 */
    uint8_t analogue16_1[2];    /* 20: 0x40000 */
    uint8_t words22[9][2];      /* 22..38: 0x10 .. 0x1000, one bit per word */
    uint8_t word40[2];          /* 40: 0x80000 */
    uint8_t analogue16_2[2];    /* 42: 0x100000 */
    uint8_t word44[2];          /* 44: 0x200000 */
    uint8_t reserved46[2];
    uint8_t digital32[4]; /* 48: 0x20000 */
    uint8_t reserved52[4];
    uint8_t extension1[200]; /* 56: 0x400000 */
    uint8_t reserved256;
    uint8_t extension1Byte;  /* 257: 0x400000 */
    uint8_t laserPort1Mask;  /* 258 */
    uint8_t laserPort2Mask;  /* 259 */
    uint8_t specialOutputs;  /* 260: bit 0 pilot, 1 LaserB, 2 MO */
    uint8_t extension2[200]; /* 261: 0x4000000 */
    uint8_t reserved461;
    uint8_t extension2Byte; /* 462: 0x4000000 */
    uint8_t reserved463[9];
} ioControlData;

#define RUVO_IO_CONTROL_SIZE 472

/* Port kinds: the flag bits of ioControlData. */
#define RUVO_PORT_LASER1 0x1u
#define RUVO_PORT_LASER2 0x2u
#define RUVO_PORT_ANALOGUE10_1 0x10u
#define RUVO_PORT_ANALOGUE10_2 0x20u
#define RUVO_PORT_ANALOGUE12_1 0x400u
#define RUVO_PORT_ANALOGUE12_2 0x800u
#define RUVO_PORT_DIGITAL8_1 0x2000u
#define RUVO_PORT_DIGITAL8_2 0x4000u
#define RUVO_PORT_DIGITAL16_1 0x8000u
#define RUVO_PORT_DIGITAL16_2 0x10000u
#define RUVO_PORT_DIGITAL32 0x20000u
#define RUVO_PORT_ANALOGUE16_1 0x40000u
#define RUVO_PORT_ANALOGUE16_2 0x100000u
#define RUVO_PORT_EXTENSION1 0x400000u
#define RUVO_PORT_LASER1_MASKED 0x800000u
#define RUVO_PORT_LASER2_MASKED 0x1000000u
#define RUVO_PORT_PILOT 0x2000000u
#define RUVO_PORT_EXTENSION2 0x4000000u
#define RUVO_PORT_LASER_B 0x8000000u
#define RUVO_PORT_MO 0x10000000u

/* ---- headStateData: a head's answer to RUVO_BIN_SUBTYPE_STRUCT_STATEREQUEST
 * (464 data bytes; the request itself carries none). Numeric fields are
 * big-endian except the head-state word, which is in host order. Per-axis
 * fields hold X, Y, Z. A field that is 0 (a text that is empty) was not
 * reported by the card. */
#define RUVO_HEAD_STATE_SIZE 464
#define RUVO_HEAD_STATE_OFS_ERROR 4           /* u32 error bits 0-5 */
#define RUVO_HEAD_STATE_OFS_GALVO_TEMP 8      /* 3 x u16, tenths of a degree C */
#define RUVO_HEAD_STATE_OFS_BOARD_TEMP 14     /* 3 x u16, tenths of a degree C */
#define RUVO_HEAD_STATE_OFS_SERIAL 20         /* 3 x i32 */
#define RUVO_HEAD_STATE_OFS_ARTICLE 32        /* 3 x i32 */
#define RUVO_HEAD_STATE_OFS_AXIS_VALUES 44    /* 3 x u32, not shown */
#define RUVO_HEAD_STATE_OFS_APERTURE 56       /* u32 micrometres */
#define RUVO_HEAD_STATE_OFS_WAVELENGTH 60     /* u32 thousandths of a nanometre */
#define RUVO_HEAD_STATE_OFS_OPERATING_TIME 64 /* 3 x u32 seconds */
#define RUVO_HEAD_STATE_OFS_CARD_TYPE 76      /* UTF-8, up to 128 bytes */
#define RUVO_HEAD_STATE_OFS_HEAD_TYPE 204     /* ASCII, up to 128 bytes */
#define RUVO_HEAD_STATE_OFS_CARD_VERSION 332  /* ASCII, up to 128 bytes */
#define RUVO_HEAD_STATE_OFS_STATE_WORD 460    /* u32, host order */
#define RUVO_HEAD_STATE_TEXT_SIZE 128

/* ---- processInfoTable: the values a process controller shows while the
 * devices are open (1868 bytes). Right after ruvo_init succeeds the
 * controller keeps it as a type-7 block of subtype
 * RUVO_BIN_SUBTYPE_STRUCT_PROCESSINFO on binary output
 * RUVO_IO_PROCESS_INFO, where the engine fetches (and then releases) it. A
 * controller without one shows no values. Host order. */
#define RUVO_PROCESS_INFO_SIZE 1868
#define RUVO_PROCESS_INFO_VALUES 5
#define RUVO_PROCESS_INFO_OFS_DESCRIPTORS 8 /* 5 x u32: low byte format (0 none, 1 integer,
                                               2 two decimals, 4 HIGH/LOW), bits 8-15 icon code */
#define RUVO_PROCESS_INFO_OFS_NAMES 28      /* 5 x 40 bytes ASCII, zero-padded */
#define RUVO_PROCESS_INFO_OFS_UNITS 228     /* 5 x 20 bytes ASCII, zero-padded */
#define RUVO_PROCESS_INFO_NAME_SIZE 40
#define RUVO_PROCESS_INFO_UNIT_SIZE 20
#define RUVO_BIN_SUBTYPE_STRUCT_PROCESSINFO 46
#define RUVO_IO_PROCESS_INFO 9

/* ---- The information record (ruvo_get_config_info_data), host order ---- */
typedef struct ruvoDeviceInfo {
    uint32_t reserved0;
    uint32_t kind;        /* RUVO_DEVICE_KIND_* */
    uint8_t scanner[532]; /* 8: the scanner card's information */
    uint8_t motion[112];  /* 540: the motion controller's axis information */
    uint8_t video[24];    /* 652: 16 bytes, then an f64 */
    uint8_t laser[24];    /* 676: 16 bytes, then an f64 */
    uint8_t zShifter[24]; /* 700: 16 bytes, then an f64 */
    uint8_t unused724[1824];
    uint8_t process[1868]; /* 2548: the process controller's parameters */
} ruvoDeviceInfo;

#define RUVO_DEVICE_INFO_SIZE 4416

/* Offsets within the scanner section. */
#define RUVO_SCANNER_INFO_DEVICE_KIND 0       /* u8: 0x80 milling device */
#define RUVO_SCANNER_INFO_CARD_KIND 4         /* u8: 3 = 3-D head */
#define RUVO_SCANNER_INFO_HEADS 5             /* u8: heads one card serves */
#define RUVO_SCANNER_INFO_OUTPUT_KINDS 8      /* i32: port kinds offered */
#define RUVO_SCANNER_INFO_CAPS 12             /* u32 */
#define RUVO_SCANNER_INFO_PORTS 16            /* 12 u32 output ports */
#define RUVO_SCANNER_INFO_PORT_MASKS 64       /* their 12 u32 bit masks */
#define RUVO_SCANNER_INFO_PEN_STATE 112       /* u8: 0x80 the head keeps its pen */
#define RUVO_SCANNER_INFO_FIELD_OFFSET_MM 116 /* i32 x, y, z */
#define RUVO_SCANNER_INFO_FIELD_SIZE_MM 128
#define RUVO_SCANNER_INFO_RESOLUTION 136 /* u32 steps */
#define RUVO_SCANNER_INFO_FIELD_SIZE_Y_MM 140
#define RUVO_SCANNER_INFO_FIELD_OFFSET_UM 144 /* i32 x, y, z */
#define RUVO_SCANNER_INFO_FIELD_SIZE_Z_MM 156
#define RUVO_SCANNER_INFO_INPUT_CAPS 164    /* u32: input port kinds */
#define RUVO_SCANNER_INFO_FIELD_SIZE_UM 264 /* i32 x, y, z */

/* Bits of the scanner section's capability word. */
#define RUVO_SCANNER_CAP_STORAGE 0x80u
#define RUVO_SCANNER_CAP_HALT 0x400u
#define RUVO_SCANNER_CAP_FAST_REPEAT 0x2000u
#define RUVO_SCANNER_CAP_MICROMETRES 0x4000u
#define RUVO_SCANNER_CAP_QUEUED_OUTPUTS 0x10000u
#define RUVO_SCANNER_CAP_NO_JOBSTART 0x80000u
#define RUVO_SCANNER_CAP_OWN_HYBRID 0x200000u

/* Offsets within the motion section. */
#define RUVO_MOTION_INFO_AXIS_MASK 4   /* u8: bit a = axis a exists (element plug-ins read bit 0 as limits valid) */
#define RUVO_MOTION_INFO_ROTARY_MASK 6 /* u8: bit a = axis a is rotary */
#define RUVO_MOTION_INFO_MIN_POS 12    /* i32[8] micrometres */
#define RUVO_MOTION_INFO_MAX_POS 44    /* i32[8] micrometres */
#define RUVO_MOTION_INFO_MAX_SPEED 76  /* i32[8] micrometres per second */

/* Offsets within the video section. */
#define RUVO_VIDEO_INFO_FRAME_INTERVAL 0 /* u16 ms */
#define RUVO_VIDEO_INFO_WIDTH 8          /* u32 pixels */
#define RUVO_VIDEO_INFO_HEIGHT 12        /* u32 pixels */

#ifdef __cplusplus
static_assert(sizeof(ioControlData) == RUVO_IO_CONTROL_SIZE, "ioControlData is 472 bytes");
static_assert(offsetof(ioControlData, digital32) == 48 && offsetof(ioControlData, extension1) == 56,
              "ioControlData offsets");
static_assert(offsetof(ioControlData, laserPort1Mask) == 258 && offsetof(ioControlData, extension2) == 261,
              "ioControlData offsets");
static_assert(offsetof(ioControlData, extension2Byte) == 462, "ioControlData offsets");
static_assert(sizeof(ruvoDeviceInfo) == RUVO_DEVICE_INFO_SIZE, "information record is 4416 bytes");
static_assert(offsetof(ruvoDeviceInfo, motion) == 540 && offsetof(ruvoDeviceInfo, video) == 652,
              "information record offsets");
static_assert(offsetof(ruvoDeviceInfo, zShifter) == 700 && offsetof(ruvoDeviceInfo, process) == 2548,
              "information record offsets");
static_assert(RUVO_CTRL_DATA_SIZE(3) == 104 && RUVO_CTRL_DATA_SIZE(0) == 68 && RUVO_CTRL_DATA_SIZE(1) == 68,
              "vector block sizes");
#endif

/* ---- Entry points (all optional but create and delete; a library without
 * ruvo_get_config_info_data is never used). Results are RUVO_ERROR codes. */
typedef void (*ruvoIOCallback)(uint32_t outputFlags, uint32_t callbackId);

typedef void *(*ruvo_get_save_data_fn)(void *instance, uint32_t *length);
typedef int (*ruvo_set_loaded_data_fn)(void *instance, uint32_t length, const void *data);
typedef const char *(*ruvo_get_config_data_fn)(void *instance);
typedef int (*ruvo_set_config_data_fn)(void *instance, const char *name, const char *value);
/* Writes a zero-terminated value of at most size bytes; 1 when written. */
typedef int (*ruvo_get_config_value_fn)(void *instance, const char *name, char *buffer, int size);
typedef const char *(*ruvo_get_name_fn)(void);
typedef uint32_t (*ruvo_get_capabilities_fn)(void);
typedef uint32_t (*ruvo_get_io_flags_fn)(void);
typedef void *(*ruvo_create_instance_fn)(void);
typedef void *(*ruvo_create_instance2_fn)(uint32_t createFlags);
typedef int (*ruvo_instance_fn)(void *instance); /* delete, init, is_busy, exit, reset, wait_stop */
typedef int (*ruvo_read_pvalue_fn)(void *instance, double parameter, double *value);
typedef int (*ruvo_set_io_callback_fn)(void *instance, ruvoIOCallback callback, uint32_t callbackId);
typedef int (*ruvo_set_digi_value_fn)(void *instance, uint32_t input, uint8_t value);
typedef int (*ruvo_get_digi_value_fn)(void *instance, uint32_t output, uint8_t *value);
typedef int (*ruvo_set_num_value_fn)(void *instance, uint32_t input, double value);
typedef int (*ruvo_get_num_value_fn)(void *instance, uint32_t output, double *value);
typedef int (*ruvo_set_char_value_fn)(void *instance, uint32_t input, const char *value);
/* Writes a zero-terminated text of at most length bytes; 1 when written. */
typedef int (*ruvo_get_char_value_fn)(void *instance, uint32_t output, int length, char *buffer);
/* The block stays the caller's; 12 (busy): send it again later. */
typedef int (*ruvo_set_bin_value_fn)(void *instance, uint32_t input, ruvoBinHead *block);
/* The block stays the plug-in's until ruvo_release_bin_data for the output. */
typedef int (*ruvo_get_bin_value_fn)(void *instance, uint32_t output, ruvoBinHead **block);
typedef int (*ruvo_release_bin_data_fn)(void *instance, uint32_t output);
/* Fills a ruvoDeviceInfo record. */
typedef int (*ruvo_get_config_info_data_fn)(void *instance, void *info);
typedef int (*ruvo_get_error_message_fn)(void *instance, int size, char *buffer);

#endif
