// The pictures of the "PC" element, cached for the report by their
// upper-cased file names, so that a logo on every page, or two pictures on
// alternate pages, are read once. The cache holds at most two pages' worth
// of pixels; the picture used longest ago goes first. Files are found
// case-insensitively; PNG, JPEG and BMP go through QImageReader once their
// declared parts are found to fit in the file, JPEG 2000 through libopenjp2;
// other formats and pictures larger than a page can show are refused.
#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <string>

class TPrintPictureCache {
public:
    void SetFolder(const std::string& Folder) { folder_ = Folder; }

    // Forgets every picture: a new report reads its pictures afresh.
    void Clear();

    // The named picture, loaded when it is not cached. Null when it is
    // missing or cannot be loaded; nothing is cached then, so the next use
    // tries again, and LastError() says why.
    const QImage* Use(const std::string& FileName);

    bool Holds(const std::string& FileName) const;
    int LoadCount() const { return load_count_; }
    // Why the last picture that could not be loaded was refused.
    const std::string& LastError() const { return last_error_; }

private:
    struct TEntry {
        QImage image;
        uint64_t last_use = 0;
    };

    std::string folder_;
    std::map<std::string, TEntry> images_;
    uint64_t cached_pixels_ = 0;
    uint64_t use_clock_ = 0;
    int load_count_ = 0;
    std::string last_error_;
};

// Reads a picture file (a native path); a null image when it cannot, with
// the reason in *error when one is asked for. Pictures of more than
// kMaxPicturePixels are refused by their declared size.
QImage LoadPrintPicture(const std::string& Path, std::string* Error = nullptr);

// The existing file a print line names: backslashes read as separators,
// relative names taken from the folder, every component matched without
// regard to case. The result is a native (UTF-8) path, empty when there is
// no such file.
std::string FindPrintFile(const std::string& Folder, const std::string& Name);
