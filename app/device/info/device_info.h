// The device information window: a text report on the attached instrument
// (identification, clock, settings, sensors) in an editable memo, printed
// through the report output.
//
// The report's exchange runs in a transfer frame of its own: it does not
// start while another transfer runs, it starts with a fresh link (an error
// left by an earlier transfer does not blank the report), and the window
// does not close until it has ended.
#pragma once

#include <QPointer>

#include "app/device/editors/device_window.h"

class QPlainTextEdit;
class TPrintProducer;

class TFormInfo : public TDeviceEditor {
    Q_OBJECT
public:
    explicit TFormInfo(const TDeviceWindowContext& Context, QWidget* Parent = nullptr);

    // "Info": builds the report from the instrument's replies.
    void BtRefreshClick();
    // "Drucken": hands the memo's lines to Printer.
    void BtDruckenClick();
    // The memo's lines (CP1252).
    std::vector<std::string> MemoLines() const;

    // Where the report is printed; nothing is printed while it is null.
    TPrintProducer* Printer = nullptr;

    QPlainTextEdit* Memo = nullptr;
    QPushButton* BtClose = nullptr;
    QPushButton* Btcheck = nullptr;
    QPushButton* BtDrucken = nullptr;

    // The window reads but keeps no table to write or file.
    void ReadFromDevice() override { BtRefreshClick(); }
    void WriteToDevice() override {}
    void SaveToFile(const std::string&) override {}
    void LoadFromFile(const std::string&) override {}

protected:
    bool CanClose() const override { return !Reading_ && TDeviceEditor::CanClose(); }

private:
    // Set from before the transfer begins (its first drain already runs
    // events) until it has ended.
    bool Reading_ = false;
    // The last report came whole; printing says so when it did not.
    bool Complete_ = true;
};

// Shows the one device information window; it does not read.
TFormInfo* ShowDeviceInfo(QMdiArea* Area, const TDeviceWindowContext& Context,
                          TPrintProducer* Printer);
