// Keeping a work window inside the main window's frame.
//
// A work window is made for a roomy screen; the frame it opens in may be
// narrower (the main window at its default size leaves less than 600 pixels
// beside its button column), and a placement stored on another screen may lie
// outside it. Either way part of the window, its buttons with it, would be
// out of reach.
#pragma once

class QWidget;
class QRect;
class QSize;

// The frame's geometry moved and shrunk into Area (both in the area's
// coordinates): no larger than the area, but never below Minimum, and with
// its top-left corner inside; a frame that cannot fit keeps its top-left
// corner at the area's.
QRect FitIntoArea(const QRect& Frame, const QSize& Minimum, const QRect& Area);

// Applies FitIntoArea to the work window's frame in its area; a window that
// is not in an area is left alone.
void KeepInsideArea(QWidget* Window);
