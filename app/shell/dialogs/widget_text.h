// The widget boundary: CP1252 program strings to and from QString.
//
// Everything behind the windows keeps CP1252 bytes; only the widgets see
// Unicode, and they see it only through these two functions.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString ToWidgetText(std::string_view cp1252);
std::string FromWidgetText(const QString& text);
