// How the main window's "In Datei speichern" and "Aus Datei laden" reach the
// active configuration window.
//
// A configuration window that keeps its table in a file implements
// TTableFileWindow; the main window picks the file kind by the window's class
// name. A window class not in the table, or one that does not implement the
// interface, is left alone.
#pragma once

#include <string>
#include <string_view>

class TTableFileWindow {
public:
    virtual ~TTableFileWindow() = default;
    virtual void SaveToFile(const std::string& FileName) = 0;
    virtual void LoadFromFile(const std::string& FileName) = 0;
};

struct TTableFileKind {
    const char* ClassName;
    const char* DefaultExt;
    int FilterIndex;  // 1-based, into the entries of kTableFileFilter
};

// The file dialogs' filter, pairs of description and pattern.
inline constexpr const char* kTableFileFilter =
    "Brennstofftabelle (*.ftb)|*.ftb|Druckertexte (*.prt)|*.prt|Einstellungen (*.atb)|*.atb|"
    "Druckertabelle (*.ptb)|*.ptb|Displaytabelle (*.dtb)|*.dtb|Alle Dateien (*.*)|*.*";

// The row for a window class (a namespace before the name is ignored), or null.
const TTableFileKind* FindTableFileKind(std::string_view ClassName);
