// What the user typed into a record is stored, not dropped: a window that
// edits datasets posts their pending edit or insert before it closes, before
// the program ends (the main window closes its work windows first) and before
// anything loads or filters their tables anew. A post the engine refuses
// leaves the record pending and the window open, with the engine's message.
#pragma once

#include <vector>

class QCloseEvent;
class QMdiArea;
class TDataSet;

// Posts DataSet's pending edit or insert; an unchanged one is dropped, as
// when the user leaves the record. Raises the engine's error when the post
// is refused; the record then stays pending.
void PostPendingEdit(TDataSet& DataSet);

// The datasets one window edits.
class TPendingEdits {
public:
    void Add(TDataSet& DataSet) { DataSets_.push_back(&DataSet); }
    // Posts every pending edit; false, after an error box with the engine's
    // message, when one is refused.
    bool Post() const;
    // For the window's close event: the window closes only when Post
    // succeeds; otherwise the event is ignored.
    bool AllowClose(QCloseEvent& Event) const;

private:
    std::vector<TDataSet*> DataSets_;
};

// Closes every window of Area, each storing its pending edits first; false
// when one of them stays open.
bool CloseAreaWindows(QMdiArea& Area);
