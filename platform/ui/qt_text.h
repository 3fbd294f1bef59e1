// CP1252 <-> QString at the widget boundary; everything below it keeps CP1252 bytes.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString Cp1252ToQString(std::string_view Cp1252);
// Characters CP1252 cannot hold become '?'.
std::string QStringToCp1252(const QString& Text);
