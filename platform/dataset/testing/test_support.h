// Shared by the dataset framework's tests: a memory dataset with a few
// fields, filled with numbered records, and a link that records what the
// dataset tells its controls.
#pragma once

#include <string>
#include <vector>

#include "platform/dataset/data_source.h"
#include "platform/dataset/memory_dataset.h"

// Fields ID (integer, required), Name (string 20), Amount (float).
inline void DefinePeople(TMemoryDataSet& ds) {
    ds.FieldDefs().Add("ID", ftInteger, 0, true);
    ds.FieldDefs().Add("Name", ftString, 20);
    ds.FieldDefs().Add("Amount", ftFloat);
}

// Records ID 1..count with Name "N<id>" and Amount id * 1.5.
inline void FillPeople(TMemoryDataSet& ds, int count) {
    for (int i = 1; i <= count; ++i) {
        ds.Append();
        ds.FieldByName("ID")->SetAsInteger(i);
        ds.FieldByName("Name")->SetAsString("N" + std::to_string(i));
        ds.FieldByName("Amount")->SetAsFloat(i * 1.5);
        ds.Post();
    }
}

inline std::vector<int> IdsInOrder(TMemoryDataSet& ds) {
    std::vector<int> ids;
    TBookmark mark = ds.GetBookmark();
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("ID")->AsInteger());
    if (!mark.empty() && ds.BookmarkValid(mark)) ds.GotoBookmark(mark);
    ds.EnableControls();
    return ids;
}

// A link that shows `rows` records, like a grid, and writes down its calls.
class TRecordingLink : public TDataLink {
public:
    explicit TRecordingLink(int rows = 1) { SetBufferCount(rows); }
    std::vector<std::string> Calls;

protected:
    void ActiveChanged() override { Calls.push_back(Active() ? "active" : "inactive"); }
    void EditingChanged() override { Calls.push_back(Editing() ? "editing" : "browsing"); }
    void DataSetChanged() override { Calls.push_back("changed"); }
    void DataSetScrolled(int) override { Calls.push_back("scrolled"); }
    void RecordChanged(TField* field) override {
        Calls.push_back(field != nullptr ? "field " + field->FieldName() : "record");
    }
    void CheckBrowseMode() override { Calls.push_back("checkbrowse"); }
    void UpdateData() override { Calls.push_back("update"); }
};
