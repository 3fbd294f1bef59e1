// Finding and loading the pictures of printed reports.
#include "app/reports/print/picture_cache.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QString>
#include <algorithm>

#include "app/reports/print/jpeg2000.h"
#include "app/reports/print/picture_limits.h"
#include "app/reports/print/qpainter_canvas.h"
#include "app/base/helpers/text_helpers.h"

std::string FindPrintFile(const std::string& folder, const std::string& name) {
    if (TrimBlanks(name).empty()) return {};
    QString path = PrintQString(name);
    path.replace('\\', '/');
    // "C:" and the like mean nothing here: such names are looked up from the root.
    if (path.size() >= 2 && path[1] == ':') path = path.mid(2);
    QString current = path.startsWith('/') ? QStringLiteral("/") : PrintQString(folder);
    if (current.isEmpty()) current = QStringLiteral(".");
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QDir dir(current);
        if (part == "." || part == "..") {
            current = dir.filePath(part);
            continue;
        }
        QString exact = dir.filePath(part);
        bool last = i + 1 == parts.size();
        if (last ? QFileInfo(exact).isFile() : QFileInfo(exact).isDir()) {
            current = exact;
            continue;
        }
        QString match;
        const QStringList entries =
            dir.entryList((last ? QDir::Files : QDir::Dirs) | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        }
        if (match.isEmpty()) return {};
        current = dir.filePath(match);
    }
    return QFileInfo(current).isFile() ? current.toStdString() : std::string();
}

QImage LoadPrintPicture(const std::string& path, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error != nullptr) *error = std::move(reason) + ": " + path;
        return QImage();
    };
    std::string head(12, '\0');
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) return fail("Cannot open picture");
        head.resize(static_cast<size_t>(std::max<qint64>(0, file.read(head.data(), 12))));
    }
    if (LooksLikeJpeg2000(head)) {
        std::string reason;
        QImage image = LoadJpeg2000(path, kMaxPicturePixels, &reason);
        return image.isNull() ? fail(reason) : image;
    }
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    // The declared size comes from the header alone; nothing is decoded yet.
    const QSize size = reader.size();
    if (size.isValid() && uint64_t(size.width()) * uint64_t(size.height()) > kMaxPicturePixels)
        return fail(PictureTooLargeText(size.width(), size.height(), kMaxPicturePixels));
    QImage image = reader.read();
    if (image.isNull())
        return fail("Cannot read picture (" + reader.errorString().toStdString() + ")");
    return image;
}

void TPrintPictureCache::Clear() {
    images_.clear();
    cached_pixels_ = 0;
    last_error_.clear();
}

bool TPrintPictureCache::Holds(const std::string& file_name) const {
    return images_.count(UpperCaseUmlauts(file_name)) != 0;
}

const QImage* TPrintPictureCache::Use(const std::string& file_name) {
    // Two pages' worth: two full-page pictures on alternate pages stay.
    constexpr uint64_t kMaxCachedPixels = 2 * kMaxPicturePixels;
    constexpr size_t kMaxCachedPictures = 64;
    const std::string upper = UpperCaseUmlauts(file_name);
    auto found = images_.find(upper);
    if (found != images_.end()) {
        found->second.last_use = ++use_clock_;
        return &found->second.image;
    }
    std::string path = FindPrintFile(folder_, file_name);
    if (path.empty()) {
        last_error_ = "Picture not found: " + file_name;
        return nullptr;
    }
    ++load_count_;
    QImage loaded = LoadPrintPicture(path, &last_error_);
    if (loaded.isNull()) return nullptr;
    const uint64_t pixels = uint64_t(loaded.width()) * uint64_t(loaded.height());
    while (!images_.empty() &&
           (cached_pixels_ + pixels > kMaxCachedPixels || images_.size() >= kMaxCachedPictures)) {
        auto oldest = images_.begin();
        for (auto it = images_.begin(); it != images_.end(); ++it)
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        cached_pixels_ -= uint64_t(oldest->second.image.width()) * oldest->second.image.height();
        images_.erase(oldest);
    }
    TEntry& entry = images_[upper];
    entry.image = std::move(loaded);
    entry.last_use = ++use_clock_;
    cached_pixels_ += pixels;
    return &entry.image;
}
