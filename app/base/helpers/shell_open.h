// Opening documents and web addresses with the desktop's handler, and the
// German texts of the shell's error codes.
//
// Failures are reported as numeric shell codes, which ShellErrorText
// turns into text: 2 for a file that does not exist, ShellErrorNoHandler for
// any other failure, and ShellOpenSucceeded (above 32) for success.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

inline constexpr int32_t ShellErrorFileNotFound = 2;
// The code for "no application is associated".
inline constexpr int32_t ShellErrorNoHandler = 31;
inline constexpr int32_t ShellOpenSucceeded = 33;

// Hands a URL (file:// or a web address) to the desktop; true when accepted.
using TShellOpener = std::function<bool(const std::string& Url)>;

// Replaces the opener (tests record instead of launching anything); an empty
// one restores the desktop's. Returns the previous opener.
TShellOpener SetShellOpener(TShellOpener Opener);

// Name is a web address (anything with "://", or "mailto:") or a file path
// in the file system's encoding, found without regard to letter case.
// Returns the shell code.
int32_t ShellOpen(const std::string& Name);

// Opens Name; on failure shows an information box with the code's text and
// returns false. Never throws.
bool OpenDocument(const std::string& Name);

// The German text of a shell error code; empty above 32.
std::string ShellErrorText(int32_t Code);
