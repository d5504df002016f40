// Tarvisk, the correction-table editor.
#include <cstdio>

int main() {
    std::printf("tarvisk: correction-table editor\n");
    return 0;
}
