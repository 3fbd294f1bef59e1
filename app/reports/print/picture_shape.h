// The structure of a picture file, checked from its bytes before a decoder
// sees it. A decoder believes the lengths a file declares: a PNG text chunk
// that says it holds 2 GB makes it allocate 2 GB, whatever the file holds.
// Here every length a PNG, JPEG or BMP file declares for a part of itself
// is held against what the file really has left, so a decoder is handed
// only files whose parts fit inside them; a JPEG's scans are counted too. (JPEG 2000 files are checked in
// their own loader.)
#pragma once

#include <string>

// A progressive JPEG of a real camera or program has about ten scans; each
// is a pass of the decoder over the whole picture, and ten thousand of them
// in a 600 KB file keep it busy for half a minute.
constexpr int kMaxJpegScans = 100;

enum class TPictureFormat { Unknown, Png, Jpeg, Bmp };

// The format the first bytes of a file announce (its signature).
TPictureFormat PictureFormatOf(const std::string& Head);

// Empty when every part the file at Path declares lies inside the file;
// otherwise why it does not ("PNG chunk 'tEXt' at 33 declares 2130706432
// bytes, the file has 12 left"). A file of Unknown format is never fine.
std::string PictureShapeFault(const std::string& Path, TPictureFormat Format);
