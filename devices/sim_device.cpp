// A simulated device plug-in. This part serves every device kind and is
// compiled once; each plug-in adds its own sim_variant.cpp, which names the
// kind, its names and capabilities (see sim_variant.h).
//
// Each instance keeps one worker thread that sends every report (busy
// hand-shake, input states, versions, positions ...) through the engine's IO
// callback, one at a time, so that the engine's answers to one report never
// overlap the next. Every block and every call the instance receives is
// logged as one JSON line; see README.md for the settings and the log.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ruvo_device.h"
#include "ruvo_export.h"
#include "ruvo_util.h"
#include "sim_png.h"
#include "sim_variant.h"

namespace {

const uint32_t kKind = simDeviceVariant.kind;
const bool kScanner = kKind == RUVO_DEVICE_KIND_SCANNER;
const bool kMotion = kKind == RUVO_DEVICE_KIND_MOTION;
const bool kProcess = kKind == RUVO_DEVICE_KIND_PROCESS;
const char *const kKindName = simDeviceVariant.kindName;
constexpr size_t kMaxSegments = 4000000;  // bounds the memory of one rendering
constexpr uint8_t kGreyBitmap = 17;        // picture subtype of a scanner bitmap's 8-bit grey pixels
constexpr size_t kMaxConfigText = 65536;
constexpr int kBinOutputs = 10;  // outputs 0-7, 8 (reports of outputs other than 7), 9 (process table)

std::atomic<int> g_instanceCounter{0};
std::mutex g_logMutex;
std::mutex g_pictureMutex;  // claiming a picture name: see claimPicturePath

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string jsonEscape(const std::string &text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out;
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return std::string();
    if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
    std::string big(size_t(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(&big[0], big.size(), fmt, ap);
    va_end(ap);
    big.resize(size_t(n));
    return big;
}

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

long long parseInt(const std::string &s, long long fallback = 0) {
    std::string t = trim(s);
    if (t.empty()) return fallback;
    char *end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 0);
    return end == t.c_str() ? fallback : v;
}

std::vector<std::string> splitList(const std::string &s, char sep = ',') {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t pos = s.find(sep, start);
        if (pos == std::string::npos) pos = s.size();
        out.push_back(trim(s.substr(start, pos - start)));
        start = pos + 1;
    }
    return out;
}

int32_t be32s(const uint8_t *p) { return int32_t(ruvo_util_get_be32(p)); }

struct Segment {
    int32_t x0, y0, x1, y1;
    bool laserOn;
};

struct Instance {
    uint32_t createFlags = 0;
    int serial = 0;
    std::atomic<int64_t> callbackId{-1};

    // The log and picture folder (empty: nothing is written); it has its
    // own lock because every thread logs.
    std::mutex dirMtx;
    std::string dir;
    std::string getDir() {
        std::lock_guard<std::mutex> lock(dirMtx);
        return dir;
    }
    void setDir(const std::string &d) {
        std::lock_guard<std::mutex> lock(dirMtx);
        dir = d;
    }

    std::mutex mtx;
    std::condition_variable cv;
    std::thread worker;
    std::deque<std::function<void()>> events;
    bool quit = false;
    bool inited = false;
    bool exited = false;

    ruvoIOCallback callback = nullptr;

    // Behaviour switches (README.md).
    int busyAnswers = 0;  // answer 12 this many more times; -1 for ever
    int failCode = 0;     // every block answers this code
    int failNext = 0;     // the next block answers this code
    int initResult = 1;
    int busyMs = 5;
    int lagMs = 0;  // before a hand-shake's busy report, as over a slow link
    std::set<int> handshake;  // subtypes that start the busy hand-shake
    bool handshakeAll = false;
    std::set<int> handshakeExcept;
    bool reportIdle = true;
    std::string errorText;
    std::string configText;                     // the stored configuration (ruvo_set_loaded_data)
    std::map<std::string, std::string> values;  // named values (ruvo_set_config_data and settings)

    // Outputs.
    uint8_t digital[8] = {};
    double numeric[8] = {};
    std::string text[8];
    ruvoBinHead *binOut[kBinOutputs] = {};
    bool busy = false;
    // Counts the stops the scanner was sent: a stop ends the list the head
    // is working through, so a busy pause queued before it ends at once.
    uint64_t stops = 0;

    // Video: the frame size, the interval the information record reports
    // and the frames delivered so far.
    uint32_t frameWidth = 640, frameHeight = 480;
    uint16_t frameInterval = 100;
    uint8_t motionAxes = 0x0F, rotaryAxes = 0;
    int32_t maxSpeedUm[4] = {100000, 100000, 100000, 100000};  // per axis, micrometres per second
    uint32_t frameCount = 0;

    // Information record switches.
    int cardKind = 2;
    uint32_t cardCaps = RUVO_SCANNER_CAP_HALT;
    int fieldMm = 100;
    int pngSize = 512;
    uint8_t penState = 0;
    // The ports the card offers and the outputs it drives itself.
    uint32_t outputKinds = RUVO_PORT_LASER1 | RUVO_PORT_LASER2 | RUVO_PORT_DIGITAL8_1 | RUVO_PORT_DIGITAL8_2 |
                           RUVO_PORT_DIGITAL16_1 | RUVO_PORT_DIGITAL16_2 | RUVO_PORT_DIGITAL32 | RUVO_PORT_PILOT;
    uint32_t inputKinds = RUVO_PORT_DIGITAL8_1 | RUVO_PORT_DIGITAL8_2 | RUVO_PORT_DIGITAL16_1 | RUVO_PORT_DIGITAL16_2 |
                          RUVO_PORT_DIGITAL32;
    uint32_t ownPorts[12] = {};
    uint32_t ownMasks[12] = {};

    // A scanner's answer to the state request (host order here, sent
    // big-endian) and the output record its outputs= reports carry. By
    // default a healthy two-axis head of a 1064 nm laser with a 10 mm
    // aperture, a few weeks in use, so that "Show State" has rows to show on
    // a fresh start; the settings change every field (0 or empty hides it).
    struct {
        uint32_t errorWord = 0;
        uint16_t galvoTemp[3] = {412, 405, 0};  // tenths of a degree
        uint16_t boardTemp[3] = {356, 351, 0};
        int32_t serial[3] = {210457, 210458, 0};
        int32_t article[3] = {110230, 110230, 0};
        uint32_t aperture = 10000;        // micrometres
        uint32_t wavelength = 1064000;    // thousandths of a nanometre
        uint32_t operatingTime[3] = {3652800, 3652800, 0};  // seconds
        std::string cardType = "Simulated scanner card", headType = "SIM-2D-10", cardVersion = "1.4.2";
        // Status format 0x06, both axes powered, at temperature, in the
        // field and with their positions acknowledged (bits 15-11 and 7-3).
        uint32_t stateWord = 0x06F8F8;
    } headState;

    // Motion axes (mm).
    double axis[4] = {};

    // What the scanner marked since the last picture.
    std::vector<Segment> segments;
    bool segmentsCapped = false;
    int32_t pos[3] = {};
    bool laserOn = false;
    int pictures = 0;
    // The place of the next bitmap: left and top edge (um) and the pixel
    // pitch (1/10000 mm) of the last bitmap position block.
    int32_t bitmapLeft = 0, bitmapTop = 0, bitmapPitchX = 0, bitmapPitchY = 0;

    // Quiet mode: vector blocks are counted, not logged or drawn.
    bool quiet = false;
    uint64_t quietBlocks = 0;
    uint64_t quietPoints = 0;

    // Control file polling.
    std::string controlPath;
    int64_t controlStamp = -1;
};

// ---- Logging ----

void writeLine(Instance *in, const std::string &event, const std::string &fields) {
    std::string dir = in->getDir();
    int64_t id = in->callbackId;
    if (dir.empty()) return;
    std::string line = format("{\"t\":%lld,\"dev\":\"%s\",\"inst\":%d,\"id\":%lld,\"ev\":\"%s\"", (long long)nowMs(),
                              kKindName, in->serial, (long long)id, event.c_str());
    if (!fields.empty()) line += "," + fields;
    line += "}\n";
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string path = dir + "/sim_log.jsonl";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

std::string hexBytes(const uint8_t *data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string describeBlock(const ruvoBinHead *b, bool structured) {
    int32_t size = b->dataSize;
    const uint8_t *data = RUVO_BIN_DATA(b);
    const uint8_t *head = reinterpret_cast<const uint8_t *>(b);
    std::string s = format("\"type\":%u,\"sub\":%u,\"size\":%d", b->type, b->subtype, size);
    if (structured) {
        s += format(",\"p1\":%u,\"p2\":%u,\"p3\":%u", ruvo_util_get_be32(head + 16), ruvo_util_get_be32(head + 20),
                    ruvo_util_get_be32(head + 24));
    } else {
        s += format(",\"p1\":%u,\"p2\":%u,\"p3\":%u", b->param1, b->param2, b->param3);
    }
    if (structured && b->type == RUVO_BIN_TYPE_STRUCT &&
        (b->subtype == RUVO_BIN_SUBTYPE_STRUCT_CTRL || b->subtype == RUVO_BIN_SUBTYPE_STRUCT_PENEXT) &&
        size >= RUVO_CTRL_HEAD_SIZE) {
        uint32_t flags = ruvo_util_get_be32(data + RUVO_CTRL_OFS_FLAGS);
        unsigned count = ruvo_util_get_be16(data + RUVO_CTRL_OFS_COUNT);
        s += format(",\"flags\":%u,\"laser\":%u,\"count\":%u", flags, data[RUVO_CTRL_OFS_LASER], count);
        static const struct {
            uint32_t flag;
            int offset;
            const char *name;
        } fields[] = {{RUVO_CTRL_FLAG_POWER, RUVO_CTRL_OFS_POWER, "power"},
                      {RUVO_CTRL_FLAG_FREQUENCY, RUVO_CTRL_OFS_FREQUENCY, "frequency"},
                      {RUVO_CTRL_FLAG_JUMP_SPEED, RUVO_CTRL_OFS_JUMP_SPEED, "jumpSpeed"},
                      {RUVO_CTRL_FLAG_MARK_SPEED, RUVO_CTRL_OFS_MARK_SPEED, "markSpeed"},
                      {RUVO_CTRL_FLAG_LASER_OFF_DELAY, RUVO_CTRL_OFS_LASER_OFF_DELAY, "laserOffDelay"},
                      {RUVO_CTRL_FLAG_LASER_ON_DELAY, RUVO_CTRL_OFS_LASER_ON_DELAY, "laserOnDelay"},
                      {RUVO_CTRL_FLAG_JUMP_DELAY, RUVO_CTRL_OFS_JUMP_DELAY, "jumpDelay"},
                      {RUVO_CTRL_FLAG_MARK_DELAY, RUVO_CTRL_OFS_MARK_DELAY, "markDelay"},
                      {RUVO_CTRL_FLAG_POLYGON_DELAY | RUVO_CTRL_FLAG_POLYGON_DELAY_VARIANT, RUVO_CTRL_OFS_POLYGON_DELAY,
                       "polygonDelay"},
                      {RUVO_CTRL_FLAG_SPOT_SIZE, RUVO_CTRL_OFS_SPOT_SIZE, "spotSize"}};
        std::string pen;
        for (const auto &f : fields) {
            if (!(flags & f.flag)) continue;
            if (!pen.empty()) pen += ",";
            pen += format("\"%s\":%d", f.name, be32s(data + f.offset));
        }
        if (!pen.empty()) s += ",\"pen\":{" + pen + "}";
        if (b->subtype == RUVO_BIN_SUBTYPE_STRUCT_CTRL) {
            size_t room = size_t(size - RUVO_CTRL_HEAD_SIZE) / RUVO_CTRL_POINT_SIZE;
            size_t n = count <= room ? count : room;
            s += ",\"points\":[";
            for (size_t i = 0; i < n; ++i) {
                const uint8_t *p = data + RUVO_CTRL_OFS_POINTS + i * RUVO_CTRL_POINT_SIZE;
                s += format("%s[%d,%d,%d]", i ? "," : "", be32s(p), be32s(p + 4), be32s(p + 8));
            }
            s += "]";
        }
    } else if (size > 0) {
        size_t n = size_t(size) < 512 ? size_t(size) : 512;
        s += ",\"data\":\"" + hexBytes(data, n) + "\"";
    }
    return s;
}

// ---- Reports (run on the worker thread, without the instance lock) ----

void callBack(Instance *in, uint32_t flags) {
    ruvoIOCallback cb;
    uint32_t id;
    {
        std::lock_guard<std::mutex> lock(in->mtx);
        cb = in->callback;
        id = uint32_t(in->callbackId);
    }
    if (cb) cb(flags, id);
}

void reportBlock(Instance *in, ruvoBinHead *block, int output = RUVO_IO_BLOCKS) {
    if (!block) return;
    int slot = output == RUVO_IO_BLOCKS ? RUVO_IO_BLOCKS : RUVO_IO_OTHER_BLOCKS;
    {
        std::lock_guard<std::mutex> lock(in->mtx);
        ruvo_util_release_bin_data(in->binOut[slot]);
        in->binOut[slot] = block;
    }
    writeLine(in, "report",
              format("\"output\":%d,", output) + describeBlock(block, block->type != RUVO_BIN_TYPE_IMAGE));
    callBack(in, RUVO_BIN_IO(output));
    std::lock_guard<std::mutex> lock(in->mtx);
    if (in->binOut[slot] == block) {
        ruvo_util_release_bin_data(block);
        in->binOut[slot] = nullptr;
    }
}

// A block waiting in the event queue; freed with the event when it never
// runs (the instance is deleted first).
typedef std::shared_ptr<ruvoBinHead> heldBlock;

heldBlock hold(ruvoBinHead *block) { return heldBlock(block, ruvo_util_release_bin_data); }

// Reports a copy of a held block, so that the held one is freed with its
// event whatever the engine does.
void reportCopy(Instance *in, const heldBlock &held, int output = RUVO_IO_BLOCKS) {
    if (!held) return;
    const ruvoBinHead *src = held.get();
    ruvoBinHead *copy = ruvo_util_alloc_bin_data(src->type, src->subtype, src->compression, src->dataSize);
    if (!copy) return;
    std::memcpy(copy, src, RUVO_BIN_HEAD_SIZE + size_t(src->dataSize));
    reportBlock(in, copy, output);
}

ruvoBinHead *makeBlock(int subtype, uint32_t p1, uint32_t p2, int32_t dataSize, int type = RUVO_BIN_TYPE_STRUCT) {
    ruvoBinHead *b = ruvo_util_alloc_bin_data(uint8_t(type), uint8_t(subtype), 0, dataSize < 0 ? 0 : dataSize);
    if (!b) return nullptr;
    ruvo_util_put_be32(&b->param1, p1);
    ruvo_util_put_be32(&b->param2, p2);
    return b;
}

void reportDigital(Instance *in, int output, uint8_t value) {
    {
        std::lock_guard<std::mutex> lock(in->mtx);
        in->digital[output & 7] = value;
        if (output == RUVO_IO_BUSY) in->busy = value != 0;
    }
    writeLine(in, "report", format("\"digital\":%d,\"value\":%u", output, value));
    callBack(in, RUVO_DIGI_IO(output & 7));
}

void reportNumeric(Instance *in, int output, double value) {
    {
        std::lock_guard<std::mutex> lock(in->mtx);
        in->numeric[output & 7] = value;
    }
    writeLine(in, "report", format("\"numeric\":%d,\"value\":%.17g", output, value));
    callBack(in, RUVO_NUM_IO(output & 7));
}

void reportText(Instance *in, int output, const std::string &value) {
    {
        std::lock_guard<std::mutex> lock(in->mtx);
        in->text[output & 7] = value;
    }
    writeLine(in, "report", format("\"char\":%d,\"text\":\"%s\"", output, jsonEscape(value).c_str()));
    callBack(in, RUVO_CHAR_IO(output & 7));
}

void reportVersion(Instance *in, const std::string &version) {
    ruvoBinHead *b = makeBlock(RUVO_BIN_SUBTYPE_STRUCT_VERSIONTEXT, 0, 0, int32_t(version.size()));
    if (!b) return;
    std::memcpy(RUVO_BIN_DATA(b), version.data(), version.size());
    reportBlock(in, b);
}

// Interruptible pause of the worker; with `stopsAtQueue`, the stop count
// when the pause was queued, a stop sent since ends it too.
void pause(Instance *in, int ms, uint64_t stopsAtQueue = UINT64_MAX) {
    std::unique_lock<std::mutex> lock(in->mtx);
    auto stopped = [&] { return stopsAtQueue != UINT64_MAX && in->stops != stopsAtQueue; };
    if (!in->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return in->quit || stopped(); })) return;
    if (!in->quit) writeLine(in, "abort", "\"reason\":\"stop\"");
}

// ---- Rendering ----

// The highest N of the pictures "<prefix>N.png" the folder holds; 0 when
// it holds none.
unsigned highestNumberInFolder(const std::string &dir, const std::string &prefix) {
    unsigned highest = 0;
    DIR *d = ::opendir(dir.c_str());
    if (!d) return 0;
    while (dirent *entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".png") != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        highest = std::max(highest, unsigned(std::stoul(digits)));
    }
    ::closedir(d);
    return highest;
}

// The file a pass's picture goes to, created empty so that it is ours. The
// engine numbers its passes from 1 again in every run and after a new
// project, while the folder keeps the pictures of earlier runs beside the
// log that goes on growing: a pass keeps its own number only where the
// folder holds no picture of that number or a later one, otherwise it takes
// the number after the highest. So no picture is ever overwritten, and the
// numbers in the folder follow the order of the passes. Empty when no name
// could be claimed.
std::string claimPicturePath(const std::string &dir, const std::string &prefix, unsigned job) {
    std::lock_guard<std::mutex> lock(g_pictureMutex);
    unsigned number = std::max(job, highestNumberInFolder(dir, prefix) + 1);
    // Another process may write into the same folder: the exclusive create
    // decides, and a name taken meanwhile moves on to the next.
    for (int tries = 0; tries < 1000; ++tries, ++number) {
        const std::string path = format("%s/%s%u.png", dir.c_str(), prefix.c_str(), number);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return std::string();
    }
    return std::string();
}

// Draws segments into a picture of size pixels showing a field of field
// mm. job > 0 names the picture of a pass, else label names it. Needs no
// lock.
void renderPicture(Instance *in, std::vector<Segment> segments, const std::string &label, int size, int field,
                   unsigned job = 0) {
    std::string dir = in->getDir();
    if (dir.empty() || segments.empty()) return;
    sim::Canvas canvas(size, size);
    // The field is centred on (0, 0); y grows upwards in the field and
    // downwards in the picture.
    double scale = double(size) / (double(field) * 1000.0);
    auto px = [&](int32_t x) { return long(std::floor((double(x) + field * 500.0) * scale)); };
    auto py = [&](int32_t y) { return long(std::floor((field * 500.0 - double(y)) * scale)); };
    uint32_t frame = 0xE0E0E0;
    canvas.line(0, 0, size - 1, 0, frame, false);
    canvas.line(size - 1, 0, size - 1, size - 1, frame, false);
    canvas.line(size - 1, size - 1, 0, size - 1, frame, false);
    canvas.line(0, size - 1, 0, 0, frame, false);
    for (const Segment &s : segments)
        if (!s.laserOn) canvas.line(px(s.x0), py(s.y0), px(s.x1), py(s.y1), 0xFF9090, true);
    for (const Segment &s : segments)
        if (s.laserOn) canvas.line(px(s.x0), py(s.y0), px(s.x1), py(s.y1), 0x000000, false);
    const std::string name = format("%s_%lld_", kKindName, (long long)in->callbackId);
    std::string path = job > 0 ? claimPicturePath(dir, name + "job", job)
                               : format("%s/%s%s.png", dir.c_str(), name.c_str(), label.c_str());
    bool ok = !path.empty() && canvas.writePng(path);
    if (!ok && job > 0 && !path.empty()) ::unlink(path.c_str());
    writeLine(in, "png",
              format("\"path\":\"%s\",\"segments\":%zu,\"ok\":%s", jsonEscape(path).c_str(), segments.size(),
                     ok ? "true" : "false"));
}

// Renders what is left at once (the worker may be gone before it would
// get to it). Lock held.
void renderRest(Instance *in) {
    if (in->segments.empty()) return;
    std::vector<Segment> taken;
    taken.swap(in->segments);
    renderPicture(in, std::move(taken), "exit", in->pngSize, in->fieldMm);
}

// Queues a rendering of what was marked since the last one. Lock held.
// job > 0: the picture of that pass; else label names it.
void queuePicture(Instance *in, const std::string &label, unsigned job = 0) {
    if (in->segments.empty()) return;
    std::vector<Segment> taken;
    taken.swap(in->segments);
    in->segmentsCapped = false;
    int size = in->pngSize, field = in->fieldMm;
    in->events.push_back([in, taken, label, job, size, field]() mutable {
        renderPicture(in, std::move(taken), label, size, field, job);
    });
    in->cv.notify_all();
}

// Follows a vector block: each point is reached from the current position
// with the laser state the previous block left, and the block's own laser
// byte holds from its last point on. Lock held.
void traceVectors(Instance *in, const ruvoBinHead *b) {
    const uint8_t *data = RUVO_BIN_DATA(b);
    uint32_t flags = ruvo_util_get_be32(data + RUVO_CTRL_OFS_FLAGS);
    unsigned count = ruvo_util_get_be16(data + RUVO_CTRL_OFS_COUNT);
    bool marking = (flags & RUVO_CTRL_FLAG_MARKING) != 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t *p = data + RUVO_CTRL_OFS_POINTS + size_t(i) * RUVO_CTRL_POINT_SIZE;
        int32_t x = be32s(p), y = be32s(p + 4), z = be32s(p + 8);
        if (marking && (x != in->pos[0] || y != in->pos[1] || in->laserOn)) {
            if (in->segments.size() < kMaxSegments)
                in->segments.push_back({in->pos[0], in->pos[1], x, y, in->laserOn});
            else
                in->segmentsCapped = true;
        }
        in->pos[0] = x;
        in->pos[1] = y;
        in->pos[2] = z;
        in->laserOn = marking && data[RUVO_CTRL_OFS_LASER] != 0;
    }
    // A block without points switches the laser where the mirrors stand.
    if (count == 0) in->laserOn = marking && data[RUVO_CTRL_OFS_LASER] != 0;
}

// A grey bitmap as the card marks it, line by line through the middle of
// its pixel rows: every run of pixels darker than middle grey is a line
// with the laser on, so that the picture shows what was marked. Lock held.
void traceBitmap(Instance *in, const ruvoBinHead *b) {
    // Picture blocks carry width, height and bits per pixel in host order.
    const uint32_t width = b->param1, height = b->param2;
    if (b->param3 != 8 || b->dataSize < 0 || uint64_t(width) * height > uint64_t(b->dataSize) || in->bitmapPitchX <= 0 ||
        in->bitmapPitchY <= 0)
        return;
    const uint8_t *pixels = RUVO_BIN_DATA(b);
    auto um = [](int64_t tenths) { return int32_t(tenths / 10); };
    for (uint32_t row = 0; row < height; ++row) {
        const int32_t y = in->bitmapTop - um((2 * int64_t(row) + 1) * in->bitmapPitchY / 2);
        for (uint32_t x = 0; x < width;) {
            if (pixels[size_t(row) * width + x] >= 128) {
                ++x;
                continue;
            }
            const uint32_t start = x;
            while (x < width && pixels[size_t(row) * width + x] < 128) ++x;
            if (in->segments.size() >= kMaxSegments) {
                in->segmentsCapped = true;
                return;
            }
            in->segments.push_back({in->bitmapLeft + um(int64_t(start) * in->bitmapPitchX), y,
                                    in->bitmapLeft + um(int64_t(x) * in->bitmapPitchX), y, true});
        }
    }
}

// ---- Settings ----

// The control file this kind reads in a simulation folder.
std::string controlFileIn(const std::string &dir) { return dir + "/sim_" + kKindName + ".ctl"; }

std::string kindUpper() {
    std::string s = kKindName;
    for (char &c : s) c = char(std::toupper((unsigned char)c));
    return s;
}

void applySetting(Instance *in, const std::string &key, const std::string &value);

// Applies "key=value" items separated by ';' or new lines. Lock held.
void applySettings(Instance *in, const std::string &text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(";\n", start);
        if (end == std::string::npos) end = text.size();
        std::string item = trim(text.substr(start, end - start));
        start = end + 1;
        if (item.empty() || item[0] == '#') continue;
        size_t eq = item.find('=');
        std::string key = trim(item.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : trim(item.substr(eq + 1));
        applySetting(in, key, value);
    }
}

// The state reply: every numeric field big-endian but the head-state word.
ruvoBinHead *makeHeadState(Instance *in) {
    ruvoBinHead *b = makeBlock(RUVO_BIN_SUBTYPE_STRUCT_STATEREQUEST, 0, 0, RUVO_HEAD_STATE_SIZE);
    if (!b) return nullptr;
    uint8_t *d = RUVO_BIN_DATA(b);
    const auto &st = in->headState;
    ruvo_util_put_be32(d + RUVO_HEAD_STATE_OFS_ERROR, st.errorWord);
    for (int a = 0; a < 3; ++a) {
        ruvo_util_put_be16(d + RUVO_HEAD_STATE_OFS_GALVO_TEMP + 2 * a, st.galvoTemp[a]);
        ruvo_util_put_be16(d + RUVO_HEAD_STATE_OFS_BOARD_TEMP + 2 * a, st.boardTemp[a]);
        ruvo_util_put_be32(d + RUVO_HEAD_STATE_OFS_SERIAL + 4 * a, uint32_t(st.serial[a]));
        ruvo_util_put_be32(d + RUVO_HEAD_STATE_OFS_ARTICLE + 4 * a, uint32_t(st.article[a]));
        ruvo_util_put_be32(d + RUVO_HEAD_STATE_OFS_OPERATING_TIME + 4 * a, st.operatingTime[a]);
    }
    ruvo_util_put_be32(d + RUVO_HEAD_STATE_OFS_APERTURE, st.aperture);
    ruvo_util_put_be32(d + RUVO_HEAD_STATE_OFS_WAVELENGTH, st.wavelength);
    auto text = [&](int offset, const std::string &t) {
        std::memcpy(d + offset, t.data(), std::min<size_t>(t.size(), RUVO_HEAD_STATE_TEXT_SIZE));
    };
    text(RUVO_HEAD_STATE_OFS_CARD_TYPE, st.cardType);
    text(RUVO_HEAD_STATE_OFS_HEAD_TYPE, st.headType);
    text(RUVO_HEAD_STATE_OFS_CARD_VERSION, st.cardVersion);
    std::memcpy(d + RUVO_HEAD_STATE_OFS_STATE_WORD, &st.stateWord, 4);
    return b;
}

// The five values of the simulated process controller, as the table the
// engine fetches after ruvo_init: integer, two decimals, HIGH/LOW, integer
// with an icon, two decimals.
ruvoBinHead *makeProcessInfo() {
    ruvoBinHead *b = makeBlock(RUVO_BIN_SUBTYPE_STRUCT_PROCESSINFO, 0, 0, RUVO_PROCESS_INFO_SIZE);
    if (!b) return nullptr;
    uint8_t *d = RUVO_BIN_DATA(b);
    static const struct {
        uint32_t descriptor;
        const char *name, *unit;
    } values[RUVO_PROCESS_INFO_VALUES] = {{1, "Parts", "pcs"},
                                          {2, "Temperature", "C"},
                                          {4, "Door", ""},
                                          {0x0101, "Pressure", "mbar"},
                                          {2, "Flow", "l/min"}};
    for (int c = 0; c < RUVO_PROCESS_INFO_VALUES; ++c) {
        std::memcpy(d + RUVO_PROCESS_INFO_OFS_DESCRIPTORS + 4 * c, &values[c].descriptor, 4);
        std::snprintf(reinterpret_cast<char *>(d + RUVO_PROCESS_INFO_OFS_NAMES + RUVO_PROCESS_INFO_NAME_SIZE * c),
                      RUVO_PROCESS_INFO_NAME_SIZE, "%s", values[c].name);
        std::snprintf(reinterpret_cast<char *>(d + RUVO_PROCESS_INFO_OFS_UNITS + RUVO_PROCESS_INFO_UNIT_SIZE * c),
                      RUVO_PROCESS_INFO_UNIT_SIZE, "%s", values[c].unit);
    }
    return b;
}

// "\r" and "\n" in a setting stand for CR and LF, which a setting cannot hold.
std::string unescapeLineBreaks(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
            out += text[++i] == 'r' ? '\r' : '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

void queue(Instance *in, std::function<void()> fn) {
    in->events.push_back(std::move(fn));
    in->cv.notify_all();
}

void queueHandshake(Instance *in, int subtype, uint32_t param1) {
    int ms = in->busyMs;
    const uint64_t stops = in->stops;
    const int lag = in->lagMs;
    if (lag > 0) queue(in, [in, lag] { pause(in, lag); });
    queue(in, [in] { reportDigital(in, RUVO_IO_BUSY, 1); });
    queue(in, [in, ms, stops] { pause(in, ms, kScanner ? stops : UINT64_MAX); });
    queue(in, [in] { reportDigital(in, RUVO_IO_BUSY, 0); });
    if (kScanner && subtype == RUVO_BIN_SUBTYPE_STRUCT_CTRLEND && in->reportIdle)
        queue(in, [in, param1] { reportBlock(in, makeBlock(RUVO_BIN_SUBTYPE_STRUCT_CTRLEND, param1, 0, 0)); });
}

// The card's ports: "outkinds=W" and "inkinds=W" the port kinds offered,
// "ownout=KIND,MASK,..." up to twelve outputs the card drives itself (an
// empty value: none). False for other keys.
bool applyCardPortSetting(Instance *in, const std::string &key, const std::vector<std::string> &args) {
    if (key == "outkinds") {
        in->outputKinds = args.empty() ? 0 : uint32_t(parseInt(args[0]));
    } else if (key == "inkinds") {
        in->inputKinds = args.empty() ? 0 : uint32_t(parseInt(args[0]));
    } else if (key == "ownout") {
        for (int i = 0; i < 12; ++i) {
            const size_t k = size_t(2 * i);
            in->ownPorts[i] = k + 1 < args.size() ? uint32_t(parseInt(args[k])) : 0;
            in->ownMasks[i] = k + 1 < args.size() ? uint32_t(parseInt(args[k + 1])) : 0;
        }
    } else {
        return false;
    }
    return true;
}

void applySetting(Instance *in, const std::string &key, const std::string &value) {
    std::vector<std::string> args = splitList(value);
    auto arg = [&](size_t i, long long fallback = 0) {
        return i < args.size() ? parseInt(args[i], fallback) : fallback;
    };
    in->values[key] = value;
    if (applyCardPortSetting(in, key, args)) return;
    if (key == "dir") {
        in->setDir(value);
        in->controlPath = value.empty() ? std::string() : controlFileIn(value);
    } else if (key == "busy") {
        in->busyAnswers = int(arg(0));
    } else if (key == "fail") {
        in->failCode = int(arg(0));
    } else if (key == "failnext") {
        in->failNext = int(arg(0));
    } else if (key == "init") {
        in->initResult = int(arg(0, 1));
    } else if (key == "busyms") {
        in->busyMs = int(arg(0, 5));
    } else if (key == "lagms") {
        in->lagMs = int(arg(0, 0));
    } else if (key == "handshake") {
        in->handshake.clear();
        in->handshakeAll = false;
        for (const std::string &s : args) {
            if (s == "all")
                in->handshakeAll = true;
            else if (!s.empty() && s != "none")
                in->handshake.insert(int(parseInt(s)));
        }
    } else if (key == "idle") {
        if (value.empty()) {
            queue(in, [in] { reportBlock(in, makeBlock(RUVO_BIN_SUBTYPE_STRUCT_CTRLEND, 0xFFFFFFFFu, 0, 0)); });
        } else {
            in->reportIdle = arg(0) != 0;
        }
    } else if (key == "errortext") {
        in->errorText = value;
    } else if (key == "cardkind") {
        in->cardKind = int(arg(0, 2));
    } else if (key == "cardcaps") {
        in->cardCaps = uint32_t(arg(0));
    } else if (key == "penstate") {
        in->penState = uint8_t(arg(0));
    } else if (key == "field") {
        long long f = arg(0, 100);
        in->fieldMm = int(f < 1 ? 1 : f > 100000 ? 100000 : f);
    } else if (key == "frame") {
        // A frame's pixels are kept far below the engine's picture limit.
        in->frameWidth = uint32_t(std::min<long long>(std::max<long long>(arg(0, 640), 1), 4096));
        in->frameHeight = uint32_t(std::min<long long>(std::max<long long>(arg(1, 480), 1), 4096));
    } else if (key == "axes") {
        in->motionAxes = uint8_t(arg(0, 0x0F));
    } else if (key == "rotary") {
        in->rotaryAxes = uint8_t(arg(0));
    } else if (key == "maxspeed") {
        const double mm = args.size() > 1 ? std::atof(args[1].c_str()) : 100.0;
        in->maxSpeedUm[arg(0) & 3] = int32_t(std::lround(std::min(std::max(mm, 0.0), 2000000.0) * 1000.0));
    } else if (key == "interval") {
        in->frameInterval = uint16_t(std::min<long long>(std::max<long long>(arg(0, 100), 0), 65535));
    } else if (key == "png") {
        long long s = arg(0, 512);
        in->pngSize = int(s < 16 ? 16 : s > 4096 ? 4096 : s);
    } else if (key == "quiet") {
        in->quiet = value.empty() || arg(0) != 0;
    } else if (key == "render") {
        queuePicture(in, format("pic%d", ++in->pictures));
    } else if (key == "busystate") {
        uint8_t v = uint8_t(arg(0) != 0);
        queue(in, [in, v] { reportDigital(in, RUVO_IO_BUSY, v); });
    } else if (key == "version") {
        std::string text = value;
        queue(in, [in, text] { reportVersion(in, text); });
    } else if (key == "versionlen") {
        std::string text(size_t(std::min<long long>(std::max<long long>(arg(0), 0), 1 << 20)), 'V');
        queue(in, [in, text] { reportVersion(in, text); });
    } else if (key == "inputs") {
        // flags, digital 1 (8 bit), digital 2 (8 bit), digital 1 (16 bit),
        // digital 2 (16 bit), digital (32 bit)
        ruvoBinHead *b = makeBlock(RUVO_BIN_SUBTYPE_STRUCT_INPUTCTRL, 0, 0, RUVO_IO_CONTROL_SIZE);
        if (b) {
            ioControlData *io = reinterpret_cast<ioControlData *>(RUVO_BIN_DATA(b));
            ruvo_util_put_be32(io->flags, uint32_t(arg(0)));
            io->digital1 = uint8_t(arg(1));
            io->digital2 = uint8_t(arg(2));
            ruvo_util_put_be16(io->digital16_1, uint16_t(arg(3)));
            ruvo_util_put_be16(io->digital16_2, uint16_t(arg(4)));
            ruvo_util_put_be32(io->digital32, uint32_t(arg(5)));
            heldBlock h = hold(b);
            queue(in, [in, h] { reportCopy(in, h); });
        }
    } else if (key == "outputs") {
        // flags, laser port 1, laser port 2, digital 1 (8 bit), digital 2
        // (8 bit), digital 1 (16 bit), digital 2 (16 bit), digital (32 bit)
        ruvoBinHead *b = makeBlock(RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL, 0, 0, RUVO_IO_CONTROL_SIZE);
        if (b) {
            ioControlData *io = reinterpret_cast<ioControlData *>(RUVO_BIN_DATA(b));
            ruvo_util_put_be32(io->flags, uint32_t(arg(0)));
            io->laserPort1 = uint8_t(arg(1));
            io->laserPort2 = uint8_t(arg(2));
            io->digital1 = uint8_t(arg(3));
            io->digital2 = uint8_t(arg(4));
            ruvo_util_put_be16(io->digital16_1, uint16_t(arg(5)));
            ruvo_util_put_be16(io->digital16_2, uint16_t(arg(6)));
            ruvo_util_put_be32(io->digital32, uint32_t(arg(7)));
            heldBlock h = hold(b);
            queue(in, [in, h] { reportCopy(in, h); });
        }
    } else if (key == "serialin" || key == "analogue") {
        // serialin=N,TEXT: serial interface N (1, 2) received TEXT;
        // analogue=N,VALUE: 12-bit analogue input N (1-4)
        ruvoBinHead *b = makeBlock(RUVO_BIN_SUBTYPE_STRUCT_INPUTCTRL, 0, 0, RUVO_IO_CONTROL_SIZE);
        if (b) {
            ioControlData *io = reinterpret_cast<ioControlData *>(RUVO_BIN_DATA(b));
            uint8_t *raw = RUVO_BIN_DATA(b);
            int n = int(arg(0, 1));
            if (key == "serialin") {
                size_t comma = value.find(',');
                std::string text = unescapeLineBreaks(comma == std::string::npos ? std::string() : value.substr(comma + 1));
                uint8_t *field = n == 2 ? io->extension2 : io->extension1;
                std::memcpy(field, text.data(), std::min<size_t>(text.size(), 199));
                ruvo_util_put_be32(io->flags, n == 2 ? RUVO_PORT_EXTENSION2 : RUVO_PORT_EXTENSION1);
            } else {
                static const uint32_t flags[4] = {RUVO_PORT_ANALOGUE12_1, RUVO_PORT_ANALOGUE12_2, 0x1000u, 0x80000u};
                static const int offsets[4] = {34, 36, 38, 40};
                int i = n < 1 ? 0 : n > 4 ? 3 : n - 1;
                ruvo_util_put_be16(raw + offsets[i], uint16_t(arg(1)));
                ruvo_util_put_be32(io->flags, flags[i]);
            }
            heldBlock h = hold(b);
            queue(in, [in, h] { reportCopy(in, h); });
        }
    } else if (key == "stateerror") {
        in->headState.errorWord = uint32_t(arg(0));
    } else if (key == "galvotemp" || key == "boardtemp") {
        uint16_t *t = key == "galvotemp" ? in->headState.galvoTemp : in->headState.boardTemp;
        for (int a = 0; a < 3; ++a) t[a] = uint16_t(arg(size_t(a)));
    } else if (key == "serialno" || key == "articleno") {
        int32_t *t = key == "serialno" ? in->headState.serial : in->headState.article;
        for (int a = 0; a < 3; ++a) t[a] = int32_t(arg(size_t(a)));
    } else if (key == "optime") {
        for (int a = 0; a < 3; ++a) in->headState.operatingTime[a] = uint32_t(arg(size_t(a)));
    } else if (key == "aperture") {
        in->headState.aperture = uint32_t(arg(0));
    } else if (key == "wavelength") {
        in->headState.wavelength = uint32_t(arg(0));
    } else if (key == "cardtype") {
        in->headState.cardType = value;
    } else if (key == "headtype") {
        in->headState.headType = value;
    } else if (key == "cardversion") {
        in->headState.cardVersion = value;
    } else if (key == "stateword") {
        in->headState.stateWord = uint32_t(arg(0));
    } else if (key == "position") {
        ruvoBinHead *b = makeBlock(RUVO_BIN_SUBTYPE_STRUCT_CTRL, 0, 0, RUVO_CTRL_DATA_SIZE(1));
        if (b) {
            // Position reports carry host-order micrometres.
            int32_t xyz[3] = {int32_t(arg(0)), int32_t(arg(1)), int32_t(arg(2))};
            std::memcpy(RUVO_BIN_DATA(b) + RUVO_CTRL_OFS_POINTS, xyz, sizeof xyz);
            heldBlock h = hold(b);
            queue(in, [in, h] { reportCopy(in, h); });
        }
    } else if (key == "stop") {
        queue(in, [in] { reportBlock(in, makeBlock(RUVO_BIN_SUBTYPE_STRUCT_STOPOUTPUT, 0, 0, 0)); });
    } else if (key == "halt") {
        uint32_t p1 = arg(0, 1) != 0 ? 0 : 1;  // param1 0 halts, anything else resumes
        queue(in, [in, p1] { reportBlock(in, makeBlock(RUVO_BIN_SUBTYPE_STRUCT_HALTREQUEST, p1, 0, 0)); });
    } else if (key == "jobdone") {
        uint32_t n = uint32_t(arg(0));
        queue(in, [in, n] { reportBlock(in, makeBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBDONE, n, 0, 0)); });
    } else if (key == "jobstarted") {
        queue(in, [in] { reportBlock(in, makeBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBSTARTED, 0, 0, 0)); });
    } else if (key == "result") {
        double code = double(arg(0, 1));
        queue(in, [in, code] { reportNumeric(in, RUVO_IO_RESULT, code); });
    } else if (key == "numout") {
        int output = int(arg(0)) & 7;
        double v = args.size() > 1 ? std::atof(args[1].c_str()) : 0.0;
        queue(in, [in, output, v] { reportNumeric(in, output, v); });
    } else if (key == "digout") {
        int output = int(arg(0)) & 7;
        uint8_t v = uint8_t(arg(1));
        queue(in, [in, output, v] { reportDigital(in, output, v); });
    } else if (key == "text") {
        std::string t = value;
        queue(in, [in, t] { reportText(in, RUVO_IO_STATUS_TEXT, t); });
    } else if (key == "axis") {
        int a = int(arg(0)) & 3;
        double mm = args.size() > 1 ? std::atof(args[1].c_str()) : 0.0;
        in->axis[a] = mm;
        uint32_t hundredths = uint32_t(int32_t(std::lround(mm * 100.0)));
        queue(in, [in, a, hundredths] {
            reportBlock(in, makeBlock(RUVO_BIN_SUBTYPE_STRUCT_AXISPOS, uint32_t(a), hundredths, 0));
        });
    } else if (key == "raw") {
        // output, type, subtype, param1, param2, data size: a block with zero
        // data, for testing how the engine copes with odd reports
        int output = int(arg(0, 7)) & 7;
        ruvoBinHead *b = makeBlock(int(arg(2)), uint32_t(arg(3)), uint32_t(arg(4)), int32_t(arg(5)), int(arg(1, 7)));
        if (b) {
            heldBlock h = hold(b);
            queue(in, [in, h, output] { reportCopy(in, h, output); });
        }
    }
}

void pollControlFile(Instance *in) {
    if (in->controlPath.empty()) return;
    struct stat st;
    if (::stat(in->controlPath.c_str(), &st) != 0) return;
    int64_t stamp = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + int64_t(st.st_size);
    if (stamp == in->controlStamp) return;
    in->controlStamp = stamp;
    FILE *f = std::fopen(in->controlPath.c_str(), "rb");
    if (!f) return;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < kMaxConfigText) text.append(buf, n);
    std::fclose(f);
    writeLine(in, "control", "\"text\":\"" + jsonEscape(text) + "\"");
    applySettings(in, text);
}

void workerLoop(Instance *in) {
    std::unique_lock<std::mutex> lock(in->mtx);
    while (!in->quit) {
        in->cv.wait_for(lock, std::chrono::milliseconds(100),
                        [in] { return in->quit || (in->inited && !in->events.empty()); });
        if (in->quit) break;
        pollControlFile(in);
        if (!in->inited || in->events.empty()) continue;
        std::function<void()> event = std::move(in->events.front());
        in->events.pop_front();
        lock.unlock();
        event();
        lock.lock();
    }
}

Instance *asInstance(void *p) { return static_cast<Instance *>(p); }

// The port kinds offered and the card's own outputs.
void fillCardPorts(const Instance *in, uint8_t *s) {
    std::memcpy(s + RUVO_SCANNER_INFO_OUTPUT_KINDS, &in->outputKinds, 4);
    std::memcpy(s + RUVO_SCANNER_INFO_INPUT_CAPS, &in->inputKinds, 4);
    std::memcpy(s + RUVO_SCANNER_INFO_PORTS, in->ownPorts, sizeof in->ownPorts);
    std::memcpy(s + RUVO_SCANNER_INFO_PORT_MASKS, in->ownMasks, sizeof in->ownMasks);
}

void fillInfo(Instance *in, ruvoDeviceInfo *info) {
    std::memset(info, 0, sizeof *info);
    info->kind = kKind;
    if (kScanner) {
        uint8_t *s = info->scanner;
        s[RUVO_SCANNER_INFO_DEVICE_KIND] = 0;
        s[RUVO_SCANNER_INFO_CARD_KIND] = uint8_t(in->cardKind);
        s[RUVO_SCANNER_INFO_HEADS] = 1;
        fillCardPorts(in, s);
        int32_t fieldMm = in->fieldMm, fieldUm = in->fieldMm * 1000, resolution = 65536;
        std::memcpy(s + RUVO_SCANNER_INFO_CAPS, &in->cardCaps, 4);
        s[RUVO_SCANNER_INFO_PEN_STATE] = in->penState;
        std::memcpy(s + RUVO_SCANNER_INFO_FIELD_SIZE_MM, &fieldMm, 4);
        std::memcpy(s + RUVO_SCANNER_INFO_FIELD_SIZE_Y_MM, &fieldMm, 4);
        std::memcpy(s + RUVO_SCANNER_INFO_RESOLUTION, &resolution, 4);
        for (int i = 0; i < 2; ++i) std::memcpy(s + RUVO_SCANNER_INFO_FIELD_SIZE_UM + 4 * i, &fieldUm, 4);
        // The field lies around (0, 0), as the pictures draw it: the engine
        // takes the working area's top left corner from these offsets.
        const int32_t offsetsMm[3] = {-fieldMm / 2, fieldMm / 2, 0};
        const int32_t offsetsUm[3] = {-fieldUm / 2, fieldUm / 2, 0};
        std::memcpy(s + RUVO_SCANNER_INFO_FIELD_OFFSET_MM, offsetsMm, sizeof offsetsMm);
        std::memcpy(s + RUVO_SCANNER_INFO_FIELD_OFFSET_UM, offsetsUm, sizeof offsetsUm);
    } else if (kMotion) {
        uint8_t *m = info->motion;
        m[RUVO_MOTION_INFO_AXIS_MASK] = in->motionAxes;
        m[RUVO_MOTION_INFO_ROTARY_MASK] = in->rotaryAxes;
        for (int a = 0; a < 4; ++a) {
            int32_t lo = -500000, hi = 500000, speed = in->maxSpeedUm[a];
            std::memcpy(m + RUVO_MOTION_INFO_MIN_POS + 4 * a, &lo, 4);
            std::memcpy(m + RUVO_MOTION_INFO_MAX_POS + 4 * a, &hi, 4);
            std::memcpy(m + RUVO_MOTION_INFO_MAX_SPEED + 4 * a, &speed, 4);
        }
    } else if (kKind == RUVO_DEVICE_KIND_VIDEO) {
        uint16_t interval = in->frameInterval;
        uint32_t w = in->frameWidth, h = in->frameHeight;
        std::memcpy(info->video + RUVO_VIDEO_INFO_FRAME_INTERVAL, &interval, 2);
        std::memcpy(info->video + RUVO_VIDEO_INFO_WIDTH, &w, 4);
        std::memcpy(info->video + RUVO_VIDEO_INFO_HEIGHT, &h, 4);
    } else if (kProcess) {
        // Twenty parameters: type, minimum, maximum, default (i32 each), then
        // 40-byte names and 20-byte units.
        uint8_t *p = info->process;
        for (int i = 0; i < 20; ++i) {
            int32_t type = 1, lo = 0, hi = 1000, def = 0;
            std::memcpy(p + 4 * i, &type, 4);
            std::memcpy(p + 80 + 4 * i, &lo, 4);
            std::memcpy(p + 160 + 4 * i, &hi, 4);
            std::memcpy(p + 240 + 4 * i, &def, 4);
            std::snprintf(reinterpret_cast<char *>(p + 320 + 40 * i), 40, "Value %d", i + 1);
            std::snprintf(reinterpret_cast<char *>(p + 1120 + 20 * i), 20, "units");
        }
    }
}

bool wantsHandshake(Instance *in, int subtype) {
    if (in->handshakeAll) return in->handshakeExcept.count(subtype) == 0;
    return in->handshake.count(subtype) != 0;
}

void defaultHandshake(Instance *in) {
    switch (kKind) {
        case RUVO_DEVICE_KIND_SCANNER:
            in->handshake = {RUVO_BIN_SUBTYPE_STRUCT_CTRLEND};
            break;
        case RUVO_DEVICE_KIND_LASER:
            in->handshake = {RUVO_BIN_SUBTYPE_STRUCT_CTRL, RUVO_BIN_SUBTYPE_STRUCT_PENPARAMS,
                             RUVO_BIN_SUBTYPE_STRUCT_JOBSTART, RUVO_BIN_SUBTYPE_STRUCT_JOBEND,
                             RUVO_BIN_SUBTYPE_STRUCT_LASERSTART};
            break;
        case RUVO_DEVICE_KIND_ZSHIFTER:
            in->handshake = {RUVO_BIN_SUBTYPE_STRUCT_ZMOVE};
            break;
        case RUVO_DEVICE_KIND_MOTION:
            in->handshakeAll = true;
            in->handshakeExcept = {RUVO_BIN_SUBTYPE_STRUCT_AXISPOS,   RUVO_BIN_SUBTYPE_STRUCT_MOTIONSTOP,
                                   RUVO_BIN_SUBTYPE_STRUCT_CTRL,      RUVO_BIN_SUBTYPE_STRUCT_CTRLEND,
                                   RUVO_BIN_SUBTYPE_STRUCT_INPUTTEXT, RUVO_BIN_SUBTYPE_STRUCT_JOBSTARTED,
                                   RUVO_BIN_SUBTYPE_STRUCT_JOBDONE,   RUVO_BIN_SUBTYPE_STRUCT_VERSIONTEXT,
                                   RUVO_BIN_SUBTYPE_STRUCT_INPUTCTRL};
            break;
        default:
            break;
    }
}

// A 24-bit RGB frame that shows its number: the first pixel holds it (red
// the low byte, green the next, blue the third) and a dark bar moves across
// the picture with it.
ruvoBinHead *makeFrame(Instance *in, uint32_t n) {
    const uint32_t w = in->frameWidth, h = in->frameHeight;
    ruvoBinHead *frame = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 1, 0, int32_t(w * h * 3));
    if (!frame) return nullptr;
    ruvo_util_put_be32(&frame->param1, w);
    ruvo_util_put_be32(&frame->param2, h);
    uint8_t *px = RUVO_BIN_DATA(frame);
    std::memset(px, 0xC0, size_t(w) * h * 3);
    const uint32_t bar = (n * 8) % w;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = bar; x < std::min(w, bar + 8); ++x) std::memset(px + (size_t(y) * w + x) * 3, 0x20, 3);
    px[0] = uint8_t(n);
    px[1] = uint8_t(n >> 8);
    px[2] = uint8_t(n >> 16);
    return frame;
}

// Storage modes: a card opened to write data (4) appends every block to the
// file named by "ruvo_write_data_path"; one opened to store (8, 16) logs
// the block as stored, with that name.
void storeBlock(Instance *in, const ruvoBinHead *block) {
    const uint32_t mode = in->createFlags & 0x1C;
    if (!kScanner || !mode) return;
    auto named = in->values.find("ruvo_write_data_path");
    const std::string name = named == in->values.end() ? std::string() : named->second;
    if (mode & 4) {
        if (FILE *f = name.empty() ? nullptr : std::fopen(name.c_str(), "ab")) {
            std::fwrite(block, 1, RUVO_BIN_HEAD_SIZE + size_t(block->dataSize), f);
            std::fclose(f);
        }
    }
    writeLine(in, "stored", format("\"mode\":%u,\"sub\":%u,\"size\":%d,\"name\":\"%s\"", mode, block->subtype,
                                   block->dataSize, jsonEscape(name).c_str()));
}

}  // namespace

// ---- Entry points ----

RUVO_API const char *ruvo_get_name(void) { return simDeviceVariant.displayName; }

RUVO_API uint32_t ruvo_get_capabilities(void) {
    // A scanner may announce its storage abilities (bits 0x400, 0x800,
    // 0x10000) through SKRV_SIM_STORAGE_CAPS.
    uint32_t storage = 0;
    if (kScanner)
        if (const char *caps = std::getenv("SKRV_SIM_STORAGE_CAPS"))
            storage = uint32_t(std::strtoul(caps, nullptr, 0)) & 0x10C00u;
    return simDeviceVariant.capabilities | storage;
}

RUVO_API uint32_t ruvo_get_input_flags(void) {
    uint32_t flags = RUVO_BIN_IO7 | RUVO_DIGI_IO6;
    if (kScanner) flags |= RUVO_NUM_IO(RUVO_IO_HEAD_CMD);
    if (kMotion) flags |= RUVO_NUM_IO(1) | RUVO_NUM_IO(3) | RUVO_NUM_IO(5);
    return flags;
}

RUVO_API uint32_t ruvo_get_output_flags(void) {
    uint32_t flags = RUVO_BIN_IO7 | RUVO_DIGI_IO6 | RUVO_NUM_IO5 | RUVO_CHAR_IO4;
    if (kMotion) flags |= RUVO_NUM_IO(0) | RUVO_NUM_IO(2) | RUVO_NUM_IO(4);
    if (kProcess) flags |= RUVO_DIGI_IO0 | 0x1F00u;
    return flags;
}

RUVO_API void *ruvo_create_instance2(uint32_t createFlags) {
    Instance *in = new Instance;
    in->createFlags = createFlags;
    in->serial = ++g_instanceCounter;
    if (const char *dir = std::getenv("SKRV_SIM_DIR")) {
        in->setDir(dir);
        in->controlPath = controlFileIn(dir);
    }
    defaultHandshake(in);
    std::string envName = "SKRV_SIM_CONFIG_" + kindUpper();
    std::string env;
    if (const char *e = std::getenv(envName.c_str())) env = e;
    {
        std::lock_guard<std::mutex> lock(in->mtx);
        applySettings(in, env);
    }
    bool refuse =
        createFlags != RUVO_CREATE_QUERY && in->values.count("createfail") && parseInt(in->values["createfail"]) != 0;
    writeLine(in, "create", format("\"flags\":%u,\"refused\":%s", createFlags, refuse ? "true" : "false"));
    if (refuse) {
        delete in;
        return nullptr;
    }
    if (createFlags != RUVO_CREATE_QUERY) in->worker = std::thread(workerLoop, in);
    return in;
}

RUVO_API void *ruvo_create_instance(void) { return ruvo_create_instance2(0); }

RUVO_API int ruvo_delete_instance(void *instance) {
    Instance *in = asInstance(instance);
    if (!in) return RUVO_ERROR_INVALID_INPUT;
    {
        std::lock_guard<std::mutex> lock(in->mtx);
        in->quit = true;
        in->cv.notify_all();
    }
    if (in->worker.joinable()) in->worker.join();
    // Events that never ran free their held blocks with the instance.
    writeLine(in, "delete", std::string());
    for (ruvoBinHead *&b : in->binOut) {
        ruvo_util_release_bin_data(b);
        b = nullptr;
    }
    delete in;
    return RUVO_OK;
}

int simSetIoCallback(void *instance, ruvoIOCallback callback, uint32_t callbackId) {
    Instance *in = asInstance(instance);
    if (!in) return RUVO_ERROR_INVALID_INPUT;
    {
        std::lock_guard<std::mutex> lock(in->mtx);
        in->callback = callback;
        in->callbackId = callbackId;
    }
    writeLine(in, "callback", format("\"set\":%s", callback ? "true" : "false"));
    return RUVO_OK;
}

RUVO_API int ruvo_set_loaded_data(void *instance, uint32_t length, const void *data) {
    Instance *in = asInstance(instance);
    if (!in || (!data && length)) return RUVO_ERROR_INVALID_INPUT;
    std::string text(static_cast<const char *>(data), std::min<size_t>(length, kMaxConfigText));
    text = text.substr(0, text.find('\0'));
    writeLine(in, "loaded", format("\"size\":%u,\"text\":\"%s\"", length, jsonEscape(text).c_str()));
    std::lock_guard<std::mutex> lock(in->mtx);
    in->configText = text;
    applySettings(in, text);
    return RUVO_OK;
}

RUVO_API void *ruvo_get_save_data(void *instance, uint32_t *length) {
    Instance *in = asInstance(instance);
    if (!in || !length) return nullptr;
    std::lock_guard<std::mutex> lock(in->mtx);
    *length = uint32_t(in->configText.size());
    return in->configText.empty() ? nullptr : &in->configText[0];
}

// The settings text on the first page; a parameter the device reads back on
// the last. Only a scanner shows its working-area page (enabled "1").
#define SIM_CONFIG_TEXT(areaPage)                                                                     \
    "<ruvo-config><dialogue>"                                                                         \
    "<general><param text=\"Settings\" name=\"sim_settings\" type=\"string\"><max>2000</max></param>" \
    "</general>"                                                                                      \
    "<stdpanel enabled=\"" areaPage                                                                   \
    "\"><name>Field</name>"                                                                           \
    "<param text=\"Working area\" name=\"sim_area\" type=\"workingarea\">"                            \
    "<x>-50</x><y>50</y><w>100</w><h>100</h></param></stdpanel>"                                      \
    "<parampanel text=\"Parameters\">"                                                                \
    "<param text=\"Parameter\" name=\"sim_param\" type=\"integer\"><min>0</min><max>1000</max>"       \
    "<default>1</default><valuecol name=\"sim_readback\" type=\"integer\" min=\"0\" max=\"1000\"/>"   \
    "</param></parampanel>"                                                                           \
    "</dialogue></ruvo-config>"

RUVO_API const char *ruvo_get_config_data(void *instance) {
    (void)instance;
    return kScanner ? SIM_CONFIG_TEXT("1") : SIM_CONFIG_TEXT("0");
}

RUVO_API int ruvo_set_config_data(void *instance, const char *name, const char *value) {
    Instance *in = asInstance(instance);
    if (!in || !name || !value) return RUVO_ERROR_INVALID_INPUT;
    writeLine(in, "config",
              format("\"name\":\"%s\",\"value\":\"%s\"", jsonEscape(name).c_str(), jsonEscape(value).c_str()));
    std::lock_guard<std::mutex> lock(in->mtx);
    if (std::strcmp(name, "sim_command") == 0) {
        applySettings(in, value);
    } else if (std::strcmp(name, "sim_settings") == 0) {
        // Settings given through the dialog are applied and kept with the
        // stored ones (commands above are not).
        applySettings(in, value);
        if (*value && in->configText.size() + std::strlen(value) < kMaxConfigText)
            in->configText += (in->configText.empty() ? "" : ";") + std::string(value);
    } else {
        in->values[name] = value;
    }
    return RUVO_OK;
}

RUVO_API int ruvo_get_config_value(void *instance, const char *name, char *buffer, int size) {
    Instance *in = asInstance(instance);
    if (!in || !name || !buffer || size <= 0) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    if (std::strcmp(name, "quiet_blocks") == 0 || std::strcmp(name, "quiet_points") == 0) {
        unsigned long long n = name[6] == 'b' ? in->quietBlocks : in->quietPoints;
        std::snprintf(buffer, size_t(size), "%llu", n);
        return RUVO_OK;
    }
    auto it = in->values.find(name);
    if (it == in->values.end()) return RUVO_ERROR_NO_RESOURCES;
    std::snprintf(buffer, size_t(size), "%s", it->second.c_str());
    return RUVO_OK;
}

RUVO_API int ruvo_init(void *instance) {
    Instance *in = asInstance(instance);
    if (!in) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    int result = in->initResult;
    writeLine(in, "init", format("\"result\":%d", result));
    if (result == RUVO_OK) {
        in->inited = true;
        in->exited = false;
        if (kProcess) {
            ruvo_util_release_bin_data(in->binOut[RUVO_IO_PROCESS_INFO]);
            in->binOut[RUVO_IO_PROCESS_INFO] = makeProcessInfo();
        }
        if ((kScanner || kMotion) && !in->values.count("version"))
            in->events.push_front([in] { reportVersion(in, std::string(simDeviceVariant.displayName) + " 1.0"); });
        in->cv.notify_all();
    }
    return result;
}

RUVO_API int ruvo_exit(void *instance) {
    Instance *in = asInstance(instance);
    if (!in) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    writeLine(in, "exit", std::string());
    renderRest(in);
    in->exited = true;
    return RUVO_OK;
}

RUVO_API int ruvo_reset(void *instance) {
    Instance *in = asInstance(instance);
    if (!in) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    writeLine(in, "reset", std::string());
    renderRest(in);
    in->exited = true;
    return RUVO_OK;
}

RUVO_API int ruvo_is_busy(void *instance) {
    Instance *in = asInstance(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> lock(in->mtx);
    return in->busy ? 1 : 0;
}

RUVO_API int ruvo_wait_stop(void *instance) { return instance ? RUVO_OK : RUVO_ERROR_INVALID_INPUT; }

RUVO_API int ruvo_read_pvalue(void *instance, double parameter, double *value) {
    Instance *in = asInstance(instance);
    if (!in || !value) return RUVO_ERROR_INVALID_INPUT;
    // The simulated device reads back the parameter it is asked about.
    *value = parameter;
    return RUVO_OK;
}

RUVO_API int ruvo_set_digi_value(void *instance, uint32_t input, uint8_t value) {
    Instance *in = asInstance(instance);
    if (!in || input > 7) return RUVO_ERROR_INVALID_INPUT;
    writeLine(in, "digi", format("\"input\":%u,\"value\":%u", input, value));
    return RUVO_OK;
}

RUVO_API int ruvo_get_digi_value(void *instance, uint32_t output, uint8_t *value) {
    Instance *in = asInstance(instance);
    if (!in || !value || output > 7) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    *value = in->digital[output];
    return RUVO_OK;
}

RUVO_API int ruvo_set_num_value(void *instance, uint32_t input, double value) {
    Instance *in = asInstance(instance);
    if (!in || input > 7) return RUVO_ERROR_INVALID_INPUT;
    writeLine(in, "num", format("\"input\":%u,\"value\":%.17g", input, value));
    return RUVO_OK;
}

RUVO_API int ruvo_get_num_value(void *instance, uint32_t output, double *value) {
    Instance *in = asInstance(instance);
    if (!in || !value || output > 7) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    *value = in->numeric[output];
    return RUVO_OK;
}

RUVO_API int ruvo_set_char_value(void *instance, uint32_t input, const char *value) {
    Instance *in = asInstance(instance);
    if (!in || !value || input > 7) return RUVO_ERROR_INVALID_INPUT;
    writeLine(in, "char", format("\"input\":%u,\"text\":\"%s\"", input, jsonEscape(value).c_str()));
    return RUVO_OK;
}

RUVO_API int ruvo_get_char_value(void *instance, uint32_t output, int length, char *buffer) {
    Instance *in = asInstance(instance);
    if (!in || !buffer || length <= 0 || output > 7) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    std::snprintf(buffer, size_t(length), "%s", in->text[output].c_str());
    return RUVO_OK;
}

RUVO_API int ruvo_get_bin_value(void *instance, uint32_t output, ruvoBinHead **block) {
    Instance *in = asInstance(instance);
    if (!in || !block || output >= uint32_t(kBinOutputs)) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    if (kKind == RUVO_DEVICE_KIND_VIDEO && output == 0) {
        if (!in->inited || in->exited) return RUVO_ERROR_NO_DEVICE;
        ruvo_util_release_bin_data(in->binOut[0]);
        in->binOut[0] = makeFrame(in, ++in->frameCount);
        writeLine(in, "frame", format("\"n\":%u", in->frameCount));
    }
    *block = in->binOut[output];
    return *block ? RUVO_OK : RUVO_ERROR_NO_MORE_DATA;
}

RUVO_API int ruvo_release_bin_data(void *instance, uint32_t output) {
    Instance *in = asInstance(instance);
    if (!in || output >= uint32_t(kBinOutputs)) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    ruvo_util_release_bin_data(in->binOut[output]);
    in->binOut[output] = nullptr;
    return RUVO_OK;
}

RUVO_API int ruvo_set_bin_value(void *instance, uint32_t input, ruvoBinHead *block) {
    Instance *in = asInstance(instance);
    if (!in || !block || block->dataSize < 0) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    bool structured = block->type == RUVO_BIN_TYPE_STRUCT || block->type == RUVO_BIN_TYPE_PROCESS;
    if (in->busyAnswers != 0) {
        if (in->busyAnswers > 0) --in->busyAnswers;
        writeLine(in, "busy", format("\"sub\":%u,\"left\":%d", block->subtype, in->busyAnswers));
        return RUVO_ERROR_BUSY;
    }
    int code = in->failNext ? in->failNext : in->failCode;
    in->failNext = 0;
    if (code && code != RUVO_OK) {
        writeLine(in, "fail", format("\"sub\":%u,\"code\":%d", block->subtype, code));
        return code;
    }
    if (in->exited) {
        writeLine(in, "refused", format("\"sub\":%u", block->subtype));
        return RUVO_ERROR_NO_DEVICE;
    }
    bool vectors = block->type == RUVO_BIN_TYPE_STRUCT && block->subtype == RUVO_BIN_SUBTYPE_STRUCT_CTRL;
    if (vectors) {
        const uint8_t *data = RUVO_BIN_DATA(block);
        if (block->dataSize < RUVO_CTRL_HEAD_SIZE ||
            size_t(ruvo_util_get_be16(data + RUVO_CTRL_OFS_COUNT)) * RUVO_CTRL_POINT_SIZE >
                size_t(block->dataSize - RUVO_CTRL_HEAD_SIZE)) {
            writeLine(in, "malformed", format("\"input\":%u,", input) + describeBlock(block, true));
            return RUVO_ERROR_INVALID_INPUT;
        }
    }
    if (vectors && in->quiet) {
        ++in->quietBlocks;
        in->quietPoints += ruvo_util_get_be16(RUVO_BIN_DATA(block) + RUVO_CTRL_OFS_COUNT);
        return RUVO_OK;
    }
    writeLine(in, "block", format("\"input\":%u,", input) + describeBlock(block, structured));
    storeBlock(in, block);
    if (kScanner && block->type == RUVO_BIN_TYPE_IMAGE && block->subtype == kGreyBitmap) traceBitmap(in, block);
    if (block->type != RUVO_BIN_TYPE_STRUCT) return RUVO_OK;
    if (kScanner && block->subtype == RUVO_BIN_SUBTYPE_STRUCT_BITMAPPOS && block->dataSize >= 20) {
        const uint8_t *d = RUVO_BIN_DATA(block);
        in->bitmapLeft = be32s(d);
        in->bitmapTop = be32s(d + 4);
        in->bitmapPitchX = be32s(d + 12);
        in->bitmapPitchY = be32s(d + 16);
    }

    int subtype = block->subtype;
    uint32_t param1 = ruvo_util_get_be32(&block->param1);
    if (kScanner && subtype == RUVO_BIN_SUBTYPE_STRUCT_STOPOUTPUT) {
        ++in->stops;
        in->cv.notify_all();
    }
    if (kScanner && vectors) traceVectors(in, block);
    if (kScanner && subtype == RUVO_BIN_SUBTYPE_STRUCT_JOBSTART)
        queue(in, [in] { reportBlock(in, makeBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBSTARTED, 0, 0, 0)); });
    if (kScanner && subtype == RUVO_BIN_SUBTYPE_STRUCT_STATEREQUEST) {
        ruvoBinHead *reply = makeHeadState(in);
        if (reply) {
            heldBlock h = hold(reply);
            queue(in, [in, h] { reportCopy(in, h); });
        }
    }
    if (kMotion && subtype == RUVO_BIN_SUBTYPE_STRUCT_AXISPOS) {
        int a = int(param1 & 3);
        uint32_t hundredths = uint32_t(int32_t(std::lround(in->axis[a] * 100.0)));
        queue(in, [in, a, hundredths] {
            reportBlock(in, makeBlock(RUVO_BIN_SUBTYPE_STRUCT_AXISPOS, uint32_t(a), hundredths, 0));
        });
    }
    // The picture comes first, so that it exists once the head reports the
    // end of the pass.
    if (kScanner && subtype == RUVO_BIN_SUBTYPE_STRUCT_CTRLEND && param1 != 0)
        queuePicture(in, std::string(), param1);
    if (wantsHandshake(in, subtype)) queueHandshake(in, subtype, param1);
    return RUVO_OK;
}

RUVO_API int ruvo_get_config_info_data(void *instance, void *info) {
    Instance *in = asInstance(instance);
    if (!in || !info) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    fillInfo(in, static_cast<ruvoDeviceInfo *>(info));
    return RUVO_OK;
}

RUVO_API int ruvo_get_error_message(void *instance, int size, char *buffer) {
    Instance *in = asInstance(instance);
    if (!in || !buffer || size <= 0) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    std::string text = in->errorText.empty() ? std::string("Simulated device failure") : in->errorText;
    std::snprintf(buffer, size_t(size), "%s", text.c_str());
    return RUVO_OK;
}
