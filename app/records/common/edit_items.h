// The parts the records windows build their forms from: labelled edits bound
// to fields of the current row, and buttons with a name, a caption and a
// hint. Captions and hints are CP1252.
#pragma once

#include <memory>
#include <span>
#include <vector>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;
class TDataSource;
class TFieldBinding;

// One labelled edit of the current row: the label's name and caption, the
// edit's name, its field, and whether the user may change it.
struct TEditItem {
    const char* Label;
    const char* Caption;
    const char* Edit;
    const char* Field;
    bool ReadOnly = false;
};

// A label and an edit bound to its field for each item, in the rows after
// the grid's last, label in column Column and edit beside it. The bindings
// go to Bindings; the edits come back in the items' order.
std::vector<QLineEdit*> AddBoundEdits(QWidget* Parent, QGridLayout* Grid,
                                      std::span<const TEditItem> Items, TDataSource* Source,
                                      std::vector<std::unique_ptr<TFieldBinding>>& Bindings,
                                      int Column = 0);
// One such label and edit at Row, Column of Grid, the edit over Span columns.
QLineEdit* AddBoundEdit(QWidget* Parent, QGridLayout* Grid, const TEditItem& Item,
                        TDataSource* Source, std::vector<std::unique_ptr<TFieldBinding>>& Bindings,
                        int Row, int Column, int Span = 1);

QPushButton* MakeRecordButton(QWidget* Parent, const char* Name, const char* Caption,
                              const char* Hint);
