// Finding and loading the pictures of printed reports.
#include "app/reports/print/picture_cache.h"

#include <QDir>
#include <QImageReader>
#include <QString>

#include "app/reports/print/jpeg2000.h"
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

QImage LoadPrintPicture(const std::string& path) {
    QImage jpeg2000 = LoadJpeg2000(path);
    if (!jpeg2000.isNull()) return jpeg2000;
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    return image;
}

const QImage* TPrintPictureCache::Use(const std::string& file_name) {
    std::string upper = UpperCaseUmlauts(file_name);
    if (upper != cached_name_) {
        cached_name_.clear();
        image_ = QImage();
        std::string path = FindPrintFile(folder_, file_name);
        if (!path.empty()) {
            ++load_count_;
            QImage loaded = LoadPrintPicture(path);
            if (!loaded.isNull()) {
                image_ = std::move(loaded);
                cached_name_ = upper;
            }
        }
    }
    return cached_name_.empty() ? nullptr : &image_;
}
