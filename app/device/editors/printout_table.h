// TFormPrinter: the printout table editor.
//
// The instrument prints a measurement as a column of value lines chosen by
// its printout table of 62 positions. This window reads the table (8 pages
// of 8 positions, the last page 6), lets the user pick each position's value
// from the value-line table, writes it back with its confirmation code, and
// keeps it in printout table files (*.ptb, 62 code lines).
#pragma once

#include <QPointer>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/device/editors/device_window.h"
#include "app/device/editors/table_file.h"

class QFrame;
class QLabel;
class QListWidget;

inline constexpr int32_t PrintoutPages = 8;
inline constexpr int32_t PrintoutPageSize = 8;

std::string PrintoutReadCommand(int32_t Page);  // "R132 p"
// "W132 p" and the codes of the page's positions below 62.
std::string PrintoutWriteCommand(int32_t Page,
                                 const std::array<int32_t, PrintoutEntryCount>& Entries);
std::string PrintoutConfirmCommand();  // "W13364017"

class TFormPrinter : public TDeviceEditor {
    Q_OBJECT
public:
    explicit TFormPrinter(const TDeviceWindowContext& Context, QWidget* Parent = nullptr);

    void FillObjectList();
    void ShowTable();
    void ReadFromDevice() override;
    void WriteToDevice() override;
    // The entries from decimal lines (a missing or unreadable line gives 0),
    // and the entries as decimal lines.
    void SetFromList(std::vector<std::string> List);
    // The entries from a printout table file's codes (PrintoutFileCodes).
    void SetCodes(const std::vector<int32_t>& Codes);
    std::vector<std::string> GetAsList() const;
    void LoadFromFile(const std::string& FileName) override;
    void SaveToFile(const std::string& FileName) override;
    void ListBoxObjectsDblClick(int Row);
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) override;

    // Value-line code per printout position; above 254 = free position.
    std::array<int32_t, PrintoutEntryCount> Entries{};

    QFrame* sPanel1;
    QLabel* LabelAusdruck;
    QListWidget* ListBoxPrint;
    QListWidget* ListBoxObjects;

    QSize sizeHint() const override { return QSize(560, 480); }

protected:
    void resizeEvent(QResizeEvent* Event) override;
    // The printout table says "\xDC" "bertragungsfehler" in every language.
    std::string TransferErrorText() const override;
};

// Opens the one printout table editor; reads from the instrument when ReadNow.
TFormPrinter* ShowPrintoutTable(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow);
