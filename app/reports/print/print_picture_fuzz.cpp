// Fuzz target: random bytes as the picture file a report's "PC" element
// names (JPEG 2000 file or codestream, PNG, BMP, JPEG, whatever the content
// says), loaded as the print engine loads it. Nothing may crash, hang or
// take memory without bound, and a picture that loads is within the page's
// limit.
#include <QImage>
#include <cstdint>
#include <string>

#include "app/reports/print/picture_cache.h"
#include "app/reports/print/picture_limits.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string& Path = FuzzInputPath(".picture");
    if (!WriteFuzzInput(Path, Data, Size)) return 0;
    std::string Error;
    const QImage Picture = LoadPrintPicture(Path, &Error);
    if (Picture.isNull() ? Error.empty()
                         : uint64_t(Picture.width()) * uint64_t(Picture.height()) >
                               kMaxPicturePixels) {
        __builtin_trap();
    }
    return 0;
}
