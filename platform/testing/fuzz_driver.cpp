// A small mutation fuzzer for targets that define LLVMFuzzerTestOneInput,
// used when the build is not linked with libFuzzer. It runs the seeds, then
// random mutations of them (bit flips, byte changes, cuts, growth, splices).
// A crash or sanitizer report fails the test.
//   usage: <target> [--runs N | --seconds S] [seed files or folders ...]
// --runs N tries exactly the first N mutations of a fixed random sequence:
// the same inputs on a fast or a busy machine, so a failure found by the
// test command comes back on every run. --seconds S mutates for S seconds
// (for a longer look by hand); without either it mutates for 20 seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void addSeed(std::vector<Bytes> &seeds, const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    if (in) seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes mutate(const std::vector<Bytes> &seeds, std::mt19937_64 &rng) {
    Bytes b = seeds[rng() % seeds.size()];
    int steps = 1 + int(rng() % 8);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 7) {
        case 0:  // flip a bit
            if (!b.empty()) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:  // interesting byte
            if (!b.empty()) {
                static const uint8_t v[] = {0, 1, 0x7f, 0x80, 0xff, 0xfe, '\n', ' ', '-', '9'};
                b[rng() % b.size()] = v[rng() % sizeof(v)];
            }
            break;
        case 2:  // truncate
            if (!b.empty()) b.resize(rng() % b.size());
            break;
        case 3:  // grow with random bytes
            for (int i = int(rng() % 64); i > 0; --i) b.insert(b.begin() + long(rng() % (b.size() + 1)), uint8_t(rng()));
            break;
        case 4:  // overwrite 4 bytes with a large or negative number
            if (b.size() >= 4) {
                static const uint32_t v[] = {0xffffffffu, 0x7fffffffu, 0x80000000u, 0, 65, 4225, 0x10000};
                uint32_t x = v[rng() % 7];
                std::memcpy(&b[rng() % (b.size() - 3)], &x, 4);
            }
            break;
        case 5: {  // splice with another seed
            const Bytes &o = seeds[rng() % seeds.size()];
            if (!o.empty() && !b.empty()) {
                size_t at = rng() % b.size();
                size_t from = rng() % o.size();
                size_t n = std::min<size_t>(o.size() - from, 1 + rng() % 256);
                b.resize(std::max(b.size(), at + n));
                std::memcpy(&b[at], &o[from], n);
            }
            break;
        }
        default:  // duplicate a block
            if (b.size() > 2) {
                size_t from = rng() % b.size();
                size_t n = std::min<size_t>(b.size() - from, 1 + rng() % 128);
                Bytes blk(b.begin() + long(from), b.begin() + long(from + n));
                b.insert(b.begin() + long(rng() % b.size()), blk.begin(), blk.end());
            }
        }
    }
    if (b.size() > (1u << 20)) b.resize(1u << 20);
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = 20;
    long long runLimit = -1;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
            continue;
        }
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runLimit = std::atoll(argv[++i]);
            continue;
        }
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (auto &e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file()) addSeed(seeds, e.path());
        } else {
            addSeed(seeds, p);
        }
    }
    seeds.push_back(Bytes());
    seeds.push_back(Bytes(64, 0));
    for (auto &s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());

    std::mt19937_64 rng(0x5eed);
    unsigned long runs = 0;
    auto tryOne = [&] {
        Bytes b = mutate(seeds, rng);
        LLVMFuzzerTestOneInput(b.data(), b.size());
        ++runs;
    };
    if (runLimit >= 0) {
        while (runs < static_cast<unsigned long>(runLimit)) tryOne();
    } else {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
            for (int i = 0; i < 64; ++i) tryOne();
    }
    std::printf("fuzz: %lu runs over %zu seeds without a crash\n", runs, seeds.size());
    return 0;
}
