// Filling, trimming, overlaying and the German upper-case forms of texts.
//
// Texts are CP1252 and every length and column counts bytes, so a padded
// "ä" field is as wide on the instrument and in a fixed-column file as it is
// here. Upper case is the plain ASCII rule plus the umlaut rules each routine
// names; other accented letters stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Len 0 gives Text unchanged; otherwise blanks appended and the result cut to
// exactly Len bytes (a negative Len gives an empty text).
std::string PadToLength(std::string_view Text, int32_t Len);
std::string RepeatString(std::string_view Text, uint8_t Count);
// Only blanks (32) are trimmed; tabs stay.
std::string TrimRightBlanks(std::string_view Text);
std::string TrimBlanks(std::string_view Text);
bool IsNotBlank(std::string_view Text);

// Writes Text into Target at the 1-based Column over Count bytes (0: the
// length of Text), blank-filling past the end of Text, never beyond column
// 255. A Column below 1 leaves Target as it is.
std::string OverlayText(std::string_view Text, std::string_view Target, int32_t Column,
                        int32_t Count);

// "Kunde07" -> "Kunde08", "Kunde09" -> "Kunde10", "Kunde9" -> "Kunde91":
// the last (up to six) digits count up in their width unless they are all 9,
// in which case "1" is appended.
std::string IncrementNumberSuffix(std::string_view Text);

// Umlauts as AE, OE, UE and sharp s as SS.
std::string UpperTransliterate(std::string_view Text);
// Lower-case umlauts to their upper-case letters; sharp s stays.
std::string UpperCaseUmlauts(std::string_view Text);
// The search key: as UpperTransliterate, without blanks and "-", "." read as
// ",", the micro sign as "U".
std::string NormalizeForSearch(std::string_view Text);
