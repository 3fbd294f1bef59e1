// The event a window gets once the interface language was applied to it.
//
// Applying the language sets the texts of a window's components by their
// names; texts a window makes from those (a caption with the view it shows,
// the items of a list filled from message texts) follow only when the window
// makes them again, which it does in customEvent on this event.
#pragma once

#include <QEvent>

QEvent::Type LanguageAppliedEvent();
