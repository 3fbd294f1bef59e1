// CP1252 <-> QString at the widget boundary.
#include "platform/ui/qt_text.h"

#include "platform/codepage/codepage.h"

QString Cp1252ToQString(std::string_view Cp1252) {
    // Plain ASCII is the common case in grids; it needs no table.
    bool Ascii = true;
    for (char C : Cp1252)
        if (static_cast<unsigned char>(C) >= 0x80) {
            Ascii = false;
            break;
        }
    if (Ascii) return QString::fromLatin1(Cp1252.data(), static_cast<qsizetype>(Cp1252.size()));
    return QString::fromUtf8(Cp1252ToUtf8(Cp1252));
}

std::string QStringToCp1252(const QString& Text) {
    QByteArray Utf8 = Text.toUtf8();
    return Utf8ToCp1252(std::string_view(Utf8.constData(), static_cast<std::size_t>(Utf8.size())));
}
