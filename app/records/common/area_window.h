// What the records windows in the main window's frame share: the one
// instance placed in the frame and brought to the front, and the hourglass
// while an exchange with the instrument runs.
#pragma once

class QMdiArea;
class QWidget;

// Puts a new Window into Area (none: it stays a window of its own) and
// deletes it when it closes.
void AddAreaWindow(QMdiArea* Area, QWidget* Window);
// Shows Window and makes it the active window of Area.
void BringAreaWindowToFront(QMdiArea* Area, QWidget* Window);
// The hourglass on (true) or off again.
void SetHourglass(bool Busy);
