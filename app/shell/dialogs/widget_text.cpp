// The widget boundary conversions, on the program's own CP1252 table.
#include "app/shell/dialogs/widget_text.h"

#include "platform/codepage/codepage.h"

QString ToWidgetText(std::string_view cp1252) {
    return QString::fromStdU16String(Cp1252ToUtf16(cp1252));
}

std::string FromWidgetText(const QString& text) {
    return Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<size_t>(text.size())));
}
