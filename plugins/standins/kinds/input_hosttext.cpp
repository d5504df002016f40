// Stand-in of the host-text data input: the text a host or a controller
// hands over on a character input becomes the text its parent element
// shows. It answers every hand-over with the code its record names, so
// that the engine's handling of each answer can be driven.
//
// Record (264 bytes, version 1): 4 answer code (i32; 0 answers 1), 8 the
// current text (UTF-8, 256 bytes, zero-padded).
//
// With SKRV_STANDIN_INPUT_LOG naming a file, every hand-over appends the
// line "set <channel flag in hex> <noUpdate> <text>" and every text handed
// to the parent "output <text>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "ruvo_error.h"
#include "standin_exports.h"
#include "standin_instance.h"

namespace {

constexpr uint32_t kSize = 264;
constexpr uint32_t kAnswer = 4, kText = 8, kTextBytes = 256;

void appendLog(const std::string &line) {
    const char *path = std::getenv("SKRV_STANDIN_INPUT_LOG");
    if (!path || !*path) return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string currentText(const std::vector<uint8_t> &record) {
    if (record.size() < kText + kTextBytes) return std::string();
    const char *p = reinterpret_cast<const char *>(&record[kText]);
    return std::string(p, strnlen(p, kTextBytes));
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Host Text";
    k.description = "Feed a text from the host to an element";
    k.commandId = 11021;
    k.version = 1;
    k.size = kSize;
    return k;
}

STANDIN_API int drvx_set_ruvo_char_input(void *element, uint32_t value, const wxString *text, uint8_t flag) {
    standinInstance *inst = standinInstanceOf(element);
    if (!inst || !text) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> guard(inst->lock);
    if (inst->record.size() < kText + kTextBytes) return RUVO_ERROR_INVALID_INPUT;
    const wxScopedCharBuffer utf8 = text->utf8_str();
    const size_t n = std::min<size_t>(utf8.length(), kTextBytes - 1);
    std::memset(&inst->record[kText], 0, kTextBytes);
    std::memcpy(&inst->record[kText], utf8.data(), n);
    char head[48];
    std::snprintf(head, sizeof head, "set 0x%x %d ", value, flag ? 1 : 0);
    appendLog(head + currentText(inst->record));
    const int answer = standinRecordView(inst->record).i32(kAnswer);
    return answer ? answer : RUVO_OK;
}

STANDIN_API int drvx_get_char_output(void *element, wxString *text) {
    standinInstance *inst = standinInstanceOf(element);
    if (!inst || !text) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> guard(inst->lock);
    const std::string current = currentText(inst->record);
    *text = wxString::FromUTF8(current.c_str());
    appendLog("output " + current);
    return RUVO_OK;
}

static_assert(std::is_same<decltype(&drvx_get_char_output), drvx_get_char_output_fn>::value, "drvx_get_char_output");
static_assert(std::is_same<decltype(&drvx_set_ruvo_char_input), drvx_set_ruvo_char_input_fn>::value,
              "drvx_set_ruvo_char_input");
