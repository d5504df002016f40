// Writes its arguments, one a line, to the file TARVISK_STANDIN_LOG names.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    const char *log = std::getenv("TARVISK_STANDIN_LOG");
    if (!log) return 2;
    const std::string part = std::string(log) + ".part";
    FILE *out = std::fopen(part.c_str(), "w");
    if (!out) return 1;
    for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    // Whole or not at all for the reader.
    return std::rename(part.c_str(), log) == 0 ? 0 : 1;
}
