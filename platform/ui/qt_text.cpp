// CP1252 <-> QString at the widget boundary.
#include "platform/ui/qt_text.h"

#include "platform/codepage/codepage.h"

QString Cp1252ToQString(std::string_view cp1252) {
    // Plain ASCII is the common case in grids; it needs no table.
    bool ascii = true;
    for (char c : cp1252)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return QString::fromLatin1(cp1252.data(), static_cast<qsizetype>(cp1252.size()));
    return QString::fromUtf8(Cp1252ToUtf8(cp1252));
}

std::string QStringToCp1252(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return Utf8ToCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}
