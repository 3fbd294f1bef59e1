// The texts of a window that the language texts address, found by walking
// the window's components by their object names.
//
// Each kind of component offers its texts under fixed keys: buttons their
// caption and hint, check boxes, group boxes, tab pages, menu items and
// labels their caption, grids one title per column, file dialogs and
// file-name edits their filter. Other widgets (edits, memos, lists, panels)
// keep what they were built with. Visibility plays no part: hidden
// components have texts too.
//
// The walk stays inside the window: another window among its children (a
// dialog it owns, the work windows in the main window's frame) has texts of
// its own under its own name. Its menus belong to it, though they are
// windows to Qt.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QObject;
class QWidget;

// One text of a component: its key within the window, what it shows now, and
// how to change it.
struct TWindowText {
    QString Key;
    QString Text;
    std::function<void(const QString&)> Set;
    // The component the text belongs to (the language editor asks whether
    // it is shown).
    QObject* Component = nullptr;
};

// The suffixes of the keys.
inline constexpr const char* kCaptionSuffix = "\\CAPTION";
inline constexpr const char* kHintSuffix = "\\HINT";
inline constexpr const char* kTitleSuffix = "\\TITLE";
inline constexpr const char* kFilterSuffix = "\\FILTER";

// The key of the window's own caption: its name + "\CAPTION".
QString WindowCaptionKey(const QWidget& Window);

// The key of a grid column's title: the grid's name, the 0-based column as
// two digits with a leading zero, "\TITLE".
QString GridTitleKey(const QString& GridName, int Column);

// The component texts of Window, in the order of its components; for each
// component in the order of its keys (a button's caption before its hint).
std::vector<TWindowText> WindowTexts(QWidget& Window);
