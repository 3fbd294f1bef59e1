// Shared by the dataset framework's tests: a memory dataset with a few
// fields, filled with numbered records, and a link that records what the
// dataset tells its controls.
#pragma once

#include <string>
#include <vector>

#include "platform/dataset/data_source.h"
#include "platform/dataset/memory_dataset.h"

// Fields ID (integer, required), Name (string 20), Amount (float).
inline void DefinePeople(TMemoryDataSet& Ds) {
    Ds.FieldDefs().Add("ID", ftInteger, 0, true);
    Ds.FieldDefs().Add("Name", ftString, 20);
    Ds.FieldDefs().Add("Amount", ftFloat);
}

// Records ID 1..count with Name "N<id>" and Amount id * 1.5.
inline void FillPeople(TMemoryDataSet& Ds, int Count) {
    for (int I = 1; I <= Count; ++I) {
        Ds.Append();
        Ds.FieldByName("ID")->SetAsInteger(I);
        Ds.FieldByName("Name")->SetAsString("N" + std::to_string(I));
        Ds.FieldByName("Amount")->SetAsFloat(I * 1.5);
        Ds.Post();
    }
}

inline std::vector<int> IdsInOrder(TMemoryDataSet& Ds) {
    std::vector<int> Ids;
    TBookmark Mark = Ds.GetBookmark();
    Ds.DisableControls();
    for (Ds.First(); !Ds.Eof(); Ds.Next()) Ids.push_back(Ds.FieldByName("ID")->AsInteger());
    if (!Mark.empty() && Ds.BookmarkValid(Mark)) Ds.GotoBookmark(Mark);
    Ds.EnableControls();
    return Ids;
}

// A link that shows `rows` records, like a grid, and writes down its calls.
class TRecordingLink : public TDataLink {
public:
    explicit TRecordingLink(int Rows = 1) { SetBufferCount(Rows); }
    std::vector<std::string> Calls;

protected:
    void ActiveChanged() override { Calls.push_back(Active() ? "active" : "inactive"); }
    void EditingChanged() override { Calls.push_back(Editing() ? "editing" : "browsing"); }
    void DataSetChanged() override { Calls.push_back("changed"); }
    void DataSetScrolled(int) override { Calls.push_back("scrolled"); }
    void RecordChanged(TField* Field) override {
        Calls.push_back(Field != nullptr ? "field " + Field->FieldName() : "record");
    }
    void CheckBrowseMode() override { Calls.push_back("checkbrowse"); }
    void UpdateData() override { Calls.push_back("update"); }
};
