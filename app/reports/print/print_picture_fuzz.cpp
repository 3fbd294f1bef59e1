// Fuzz target: random bytes as the picture file a report's "PC" element
// names (JPEG 2000 file or codestream, PNG, BMP, JPEG, whatever the content
// says), loaded as the print engine loads it. Nothing may crash, hang or
// take memory without bound, and a picture that loads is within the page's
// limit.
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/reports/print/picture_cache.h"
#include "app/reports/print/picture_limits.h"

namespace {

// The file each input is written to, removed at exit.
const std::string& PicturePath() {
    static const std::string* const Path = [] {
        auto* Made = new std::string(QDir::tempPath().toStdString() + "/vostral-picture-fuzz-" +
                                     std::to_string(getpid()));
        std::atexit([] { std::remove(PicturePath().c_str()); });
        return Made;
    }();
    return *Path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string& Path = PicturePath();
    FILE* File = std::fopen(Path.c_str(), "wb");
    if (File == nullptr) return 0;
    const bool Written = std::fwrite(Data, 1, Size, File) == Size;
    std::fclose(File);
    if (!Written) return 0;
    std::string Error;
    const QImage Picture = LoadPrintPicture(Path, &Error);
    if (Picture.isNull() ? Error.empty()
                         : uint64_t(Picture.width()) * uint64_t(Picture.height()) >
                               kMaxPicturePixels) {
        __builtin_trap();
    }
    return 0;
}
