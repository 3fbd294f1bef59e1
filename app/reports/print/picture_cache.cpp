// Finding and loading the pictures of printed reports.
#include "app/reports/print/picture_cache.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QString>
#include <algorithm>

#include "app/base/text/text_helpers.h"
#include "app/reports/print/jpeg2000.h"
#include "app/reports/print/picture_limits.h"
#include "app/reports/print/picture_shape.h"
#include "app/reports/print/qpainter_canvas.h"

// Turns a picture name from a print line into a decoded image and keeps it for later uses. On a
// cache miss, Use has the name resolved one component at a time, starting from the folder or the
// root, then hands the path to LoadPrintPicture, which picks a decoder by the file's leading bytes
// and checks the declared size before decoding. Older images are evicted until the new one fits.
// An image pointer from Use lasts until a later Use evicts that entry or Clear runs.
std::string FindPrintFile(const std::string& Folder, const std::string& Name) {
    if (TrimBlanks(Name).empty()) return {};
    QString Path = PrintQString(Name);
    Path.replace('\\', '/');
    // "C:" and the like mean nothing here: such names are looked up from the root.
    if (Path.size() >= 2 && Path[1] == ':') Path = Path.mid(2);
    QString Current = Path.startsWith('/') ? QStringLiteral("/") : PrintQString(Folder);
    if (Current.isEmpty()) Current = QStringLiteral(".");
    const QStringList Parts = Path.split('/', Qt::SkipEmptyParts);
    for (qsizetype I = 0; I < Parts.size(); ++I) {
        const QString& Part = Parts[I];
        QDir Dir(Current);
        // Dot components are appended unmatched, because the listing below leaves them out.
        if (Part == "." || Part == "..") {
            Current = Dir.filePath(Part);
            continue;
        }
        QString Exact = Dir.filePath(Part);
        bool Last = I + 1 == Parts.size();
        // An exact name wins over one differing only in case, and spares listing the directory.
        if (Last ? QFileInfo(Exact).isFile() : QFileInfo(Exact).isDir()) {
            Current = Exact;
            continue;
        }
        QString Match;
        const QStringList Entries =
            Dir.entryList((Last ? QDir::Files : QDir::Dirs) | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& Entry : Entries) {
            if (Entry.compare(Part, Qt::CaseInsensitive) == 0) {
                Match = Entry;
                break;
            }
        }
        if (Match.isEmpty()) return {};
        Current = Dir.filePath(Match);
    }
    // A name such as "bilder/.." or "/" passes the loop but ends on a directory, so the result is
    // tested once more.
    return QFileInfo(Current).isFile() ? Current.toStdString() : std::string();
}

QImage LoadPrintPicture(const std::string& Path, std::string* error) {
    auto Fail = [&](std::string Reason) {
        if (error != nullptr) *error = std::move(Reason) + ": " + Path;
        return QImage();
    };
    std::string Head(12, '\0');
    {
        QFile File(QString::fromStdString(Path));
        if (!File.open(QIODevice::ReadOnly)) return Fail("Cannot open picture");
        // A failed read returns -1 and a short file fewer than 12 bytes; shrinking Head keeps
        // padding zeros out of the signature tests.
        Head.resize(static_cast<size_t>(std::max<qint64>(0, File.read(Head.data(), 12))));
    }
    // This must precede PictureFormatOf, which has no JPEG 2000 value and would have the file
    // refused as Unknown.
    if (LooksLikeJpeg2000(Head)) {
        std::string Reason;
        QImage Image = LoadJpeg2000(Path, kMaxPicturePixels, &Reason);
        return Image.isNull() ? Fail(Reason) : Image;
    }
    // Every length the file declares is held against the file first: the
    // decoders below trust them, and allocate what they say.
    const TPictureFormat Format = PictureFormatOf(Head);
    if (std::string Fault = PictureShapeFault(Path, Format); !Fault.empty()) return Fail(Fault);
    QImageReader Reader(QString::fromStdString(Path),
                        Format == TPictureFormat::Png    ? "png"
                        : Format == TPictureFormat::Jpeg ? "jpeg"
                                                         : "bmp");
    Reader.setDecideFormatFromContent(false);
    // The declared size comes from the header alone; nothing is decoded yet.
    const QSize Size = Reader.size();
    // Widened to 64 bits before multiplying: 8000 x 8000 gives 64000000, above the limit of
    // 34806376.
    if (Size.isValid() && uint64_t(Size.width()) * uint64_t(Size.height()) > kMaxPicturePixels)
        return Fail(PictureTooLargeText(Size.width(), Size.height(), kMaxPicturePixels));
    QImage Image = Reader.read();
    if (Image.isNull())
        return Fail("Cannot read picture (" + Reader.errorString().toStdString() + ")");
    return Image;
}

// The folder, the use clock and the load count survive, so LoadCount() runs on across reports.
void TPrintPictureCache::Clear() {
    images_.clear();
    cached_pixels_ = 0;
    last_error_.clear();
}

bool TPrintPictureCache::Holds(const std::string& FileName) const {
    return images_.count(UpperCaseUmlauts(FileName)) != 0;
}

const QImage* TPrintPictureCache::Use(const std::string& FileName) {
    // Two pages' worth: two full-page pictures on alternate pages stay.
    constexpr uint64_t KMaxCachedPixels = 2 * kMaxPicturePixels;
    constexpr size_t KMaxCachedPictures = 64;
    const std::string Upper = UpperCaseUmlauts(FileName);
    auto Found = images_.find(Upper);
    if (Found != images_.end()) {
        Found->second.last_use = ++use_clock_;
        return &Found->second.image;
    }
    std::string Path = FindPrintFile(folder_, FileName);
    if (Path.empty()) {
        last_error_ = "Picture not found: " + FileName;
        return nullptr;
    }
    // Counts attempts, so a file that is found but refused counts too.
    ++load_count_;
    QImage Loaded = LoadPrintPicture(Path, &last_error_);
    if (Loaded.isNull()) return nullptr;
    const uint64_t Pixels = uint64_t(Loaded.width()) * uint64_t(Loaded.height());
    // Two pictures of exactly the limit fit together; a third evicts the one with the smallest
    // last_use. An empty map ends the loop.
    while (!images_.empty() &&
           (cached_pixels_ + Pixels > KMaxCachedPixels || images_.size() >= KMaxCachedPictures)) {
        auto Oldest = images_.begin();
        for (auto It = images_.begin(); It != images_.end(); ++It)
            if (It->second.last_use < Oldest->second.last_use) Oldest = It;
        // Subtracted before the erase, which destroys the image whose size is needed.
        cached_pixels_ -= uint64_t(Oldest->second.image.width()) * Oldest->second.image.height();
        images_.erase(Oldest);
    }
    // Inserted only after evicting, so the new picture cannot be chosen as the oldest.
    TEntry& Entry = images_[Upper];
    Entry.image = std::move(Loaded);
    Entry.last_use = ++use_clock_;
    cached_pixels_ += Pixels;
    return &Entry.image;
}
