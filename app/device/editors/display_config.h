// TFormdisplay: the display configuration editor.
//
// The instrument's flue-gas measurement shows up to four screens of five
// value lines. This window reads them (in service mode), lets the user pick
// each line's value from the value-line table, writes them back with their
// confirmation code, and keeps them in display table files (*.dtb, 64 code
// lines: the 20 shown positions and 44 that are only carried along).
#pragma once

#include <QPointer>
#include <array>
#include <cstdint>
#include <string>

#include "app/device/editors/device_window.h"
#include "app/device/editors/table_file.h"

class QLabel;
class QListWidget;
class QTabWidget;

inline constexpr int32_t DisplayScreens = 4;
inline constexpr int32_t DisplayScreenLines = 5;

// The instrument's display-screen registers.
std::string DisplayServiceCommand();             // "KALIBRA591"
std::string DisplayReadCommand(int32_t Screen);  // "R136 s"
std::string DisplayWriteCommand(int32_t Screen, const std::array<int32_t, 5>& Codes);
std::string DisplayConfirmCommand();  // "W13748205"
// The five codes of a screen's reply, four columns each; missing ones read 0.
std::array<int32_t, 5> DisplayScreenCodes(const std::string& Reply);

class TFormdisplay : public TDeviceEditor {
    Q_OBJECT
public:
    explicit TFormdisplay(const TDeviceWindowContext& Context, QWidget* Parent = nullptr);

    // Every position free, screen 1 shown, the pick list refilled; the
    // window then holds no table to write.
    void ResetLines();
    void ShowScreen();
    void ReadFromDevice() override;
    void WriteToDevice() override;
    void LoadFromFile(const std::string& FileName) override;
    void SaveToFile(const std::string& FileName) override;
    void ListBoxObjectsDblClick(int Row);
    void sPageControl1Change(int Index);
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) override;

    // Value-line code per position: screen * 5 + line; 255 = free line.
    std::array<int32_t, DisplayLineCount> Lines{};
    int32_t CurrentScreen = 0;

    QTabWidget* sPageControl1;
    QListWidget* ListBoxScreen;
    QListWidget* ListBoxObjects;

private:
    void FillObjectList();
};

// Opens the one display editor: created when needed, reset, shown; then
// read from the instrument when ReadNow.
TFormdisplay* ShowDisplayConfig(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow);
