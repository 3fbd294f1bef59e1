// For fuzz targets whose input is a file the program opens by its path: one
// file of the process in the temporary folder, named with Suffix (the
// program may go by the name's extension), removed at exit, and each input
// written into it whole.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& FuzzInputPath(const char* Suffix) {
    static const std::string* const Path = [Suffix] {
        auto* Made = new std::string((std::filesystem::temp_directory_path() /
                                      ("vostral-fuzz-" + std::to_string(getpid()) + Suffix))
                                         .string());
        std::atexit([] { std::remove(Path->c_str()); });
        return Made;
    }();
    return *Path;
}

// False when the input could not be written whole.
inline bool WriteFuzzInput(const std::string& Path, const void* Data, size_t Size) {
    FILE* File = std::fopen(Path.c_str(), "wb");
    if (File == nullptr) return false;
    const bool Whole = std::fwrite(Data, 1, Size, File) == Size;
    return std::fclose(File) == 0 && Whole;
}
