// The picture of the "PC" element: one picture kept at a time, under its
// upper-cased file name, so that a logo on every page is read once. Files
// are found case-insensitively; PNG, JPEG and BMP go through QImageReader,
// JPEG 2000 through libopenjp2.
#pragma once

#include <QImage>
#include <string>

class TPrintPictureCache {
public:
    void SetFolder(const std::string& folder) { folder_ = folder; }

    // Makes the named picture the cached one, loading it when the name
    // differs from the cached name. Null when it is missing or unreadable
    // (the cache is then empty, so the next use tries again).
    const QImage* Use(const std::string& file_name);

    const std::string& CachedName() const { return cached_name_; }
    int LoadCount() const { return load_count_; }

private:
    std::string folder_;
    std::string cached_name_;
    QImage image_;
    int load_count_ = 0;
};

// Reads a picture file (a native path); a null image when it cannot.
QImage LoadPrintPicture(const std::string& path);

// The existing file a print line names: backslashes read as separators,
// relative names taken from the folder, every component matched without
// regard to case. The result is a native (UTF-8) path, empty when there is
// no such file.
std::string FindPrintFile(const std::string& folder, const std::string& name);
