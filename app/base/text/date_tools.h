// Date texts for printouts and lists, and the instrument's date-time stamps.
#pragma once

#include <string>
#include <string_view>

#include "platform/datetime/datetime.h"

// A stamp YYYYMMDDhhmmss as the instrument writes it. Every part is read
// leniently and limited to its range (years below 200 are taken as 1900 +
// year, so "0150" is 2050; a day beyond the month's last is that last day),
// so any text gives a valid date-time.
TDateTime ParseDateTimeStamp(std::string_view Stamp);

// DD.MM.YYYY hh:mm; exactly 0 gives 16 blanks.
std::string FormatDateTimeDE(TDateTime Value);
// DD.MM.YYYY; 0 gives 30.12.1899.
std::string FormatDateDE(TDateTime Value);
