// Entry point of a fuzz target in the test build: in place of libFuzzer's
// main it runs the target once on the empty input and once on each file
// named, a folder standing for every file below it (the target's seeds and
// regression inputs, fuzz/CMakeLists.txt), then exits 0. A fault is the
// sanitizers' report or the target's own trap, as it is under libFuzzer;
// the line naming each input before it runs says which one it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
// Defined by the targets that set up once per process.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* Argc, char*** Argv);

namespace {

namespace fs = std::filesystem;

// Runs the target on the bytes of Path, copied into a block of exactly
// their size so that a read past the end is reported. False when the file
// cannot be read.
bool Replay(const fs::path& Path) {
    std::ifstream File(Path, std::ios::binary);
    if (!File) return false;
    const std::vector<char> Bytes{std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
    if (File.bad()) return false;
    std::printf("replay: %s (%zu bytes)\n", Path.c_str(), Bytes.size());
    std::fflush(stdout);
    const auto Data = std::make_unique<uint8_t[]>(Bytes.size());
    std::copy(Bytes.begin(), Bytes.end(), Data.get());
    LLVMFuzzerTestOneInput(Data.get(), Bytes.size());
    return true;
}

// The files Argument names, in path order: itself, or every regular file
// below it. Empty with a message when it names neither.
std::vector<fs::path> FilesOf(const char* Argument) {
    std::vector<fs::path> Files;
    std::error_code Error;
    const fs::path Path(Argument);
    if (fs::is_regular_file(Path, Error)) {
        Files.push_back(Path);
    } else if (fs::is_directory(Path, Error)) {
        for (fs::recursive_directory_iterator It(Path, Error), End; !Error && It != End; It.increment(Error)) {
            if (It->is_regular_file(Error)) Files.push_back(It->path());
        }
        std::sort(Files.begin(), Files.end());
    }
    if (Error || Files.empty()) {
        std::fprintf(stderr, "replay: %s is no input file or folder of inputs\n", Argument);
        Files.clear();
    }
    return Files;
}

}  // namespace

int main(int Argc, char** Argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&Argc, &Argv);
    // libFuzzer starts every run with the empty input; so does this.
    std::printf("replay: the empty input\n");
    std::fflush(stdout);
    const uint8_t None = 0;
    LLVMFuzzerTestOneInput(&None, 0);
    int Count = 1;
    for (int I = 1; I < Argc; ++I) {
        const std::vector<fs::path> Files = FilesOf(Argv[I]);
        if (Files.empty()) return 2;
        for (const fs::path& File : Files) {
            if (!Replay(File)) {
                std::fprintf(stderr, "replay: cannot read %s\n", File.c_str());
                return 2;
            }
            ++Count;
        }
    }
    std::printf("replay: %d inputs, no fault\n", Count);
    return 0;
}
