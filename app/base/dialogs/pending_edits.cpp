// Pending edits posted before they could be lost; see pending_edits.h.
#include "app/base/dialogs/pending_edits.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "app/base/dialogs/event_guard.h"
#include "platform/dataset/dataset.h"

void PostPendingEdit(TDataSet& DataSet) {
    // The state test keeps CheckBrowseMode away from a closed dataset and from one that is in
    // neither edit nor insert state.
    if (DataSet.Active() && (DataSet.State() == dsEdit || DataSet.State() == dsInsert))
        DataSet.CheckBrowseMode();
}

bool TPendingEdits::Post() const {
    // A refused post throws, which ends the loop: datasets added later are not tried and keep
    // their edits pending.
    return RunGuarded([this] {
        for (TDataSet* DataSet : DataSets_) PostPendingEdit(*DataSet);
    });
}

bool TPendingEdits::AllowClose(QCloseEvent& Event) const {
    if (Post()) return true;
    Event.ignore();
    return false;
}

bool CloseAreaWindows(QMdiArea& Area) {
    Area.closeAllSubWindows();
    // Read after closing: a window that ignored its close event is still visible, while a closed
    // one may linger hidden in the list, so an empty list is not the test.
    const QList<QMdiSubWindow*> Left = Area.subWindowList();
    return std::none_of(Left.begin(), Left.end(),
                        [](const QMdiSubWindow* Window) { return Window->isVisible(); });
}
