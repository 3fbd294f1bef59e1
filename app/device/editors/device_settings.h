// TFormadjust: the device settings editor.
//
// Reads the instrument's clock, the name of its third language and its
// settings text into the controls, writes the PC's clock and the settings
// back with their confirmation code, and keeps the settings in settings
// table files (*.atb, 13 lines). The clock read or sent shows for 10 s.
#pragma once

#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "app/device/editors/device_window.h"
#include "app/device/editors/table_file.h"
#include "app/device/editors/settings_text.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// "W148" with the clock as YYMMDDhhmmss.
std::string ClockWriteCommand(TDateTime Now);
// The clock label's text of a stamp "20YYMMDDhhmmss": DD.MM.YYYY hh:mm:ss.
std::string DefaultClockText(const std::string& Stamp);

class TFormadjust : public TDeviceEditor {
    Q_OBJECT
public:
    explicit TFormadjust(const TDeviceWindowContext& Context, QWidget* Parent = nullptr);

    void ReadFromDevice() override;
    void WriteToDevice() override;
    void BtRefreshClick() { ReadFromDevice(); }
    // The controls as settings, and the settings into the controls.
    TDeviceSettings Settings() const;
    void SetSettings(const TDeviceSettings& Settings);
    std::vector<std::string> GetAsList() const;
    void SetFromList(std::vector<std::string> List);
    void LoadFromFile(const std::string& FileName) override;
    void SaveToFile(const std::string& FileName) override;
    // Every second: counts the clock label down to "-".
    void Timer1Timer();

    int32_t ClockTicks = 0;

    QLabel* LabelTime;
    QTimer* Timer1;
    QGroupBox* G1;
    QGroupBox* G2;
    QComboBox* cbBacklight;
    QCheckBox* cbKeyBeep;
    QCheckBox* cbStandby;
    QComboBox* cbPrinter;
    QComboBox* cbPdamping;
    QComboBox* Editsprache;
    QCheckBox* cbeingabe;
    QComboBox* EditbezugO2;
    QLineEdit* EditNoxFaktor;
    QComboBox* Editmg;
    QCheckBox* cbKndnr_tab;
    QCheckBox* cbAbgasP;
    QCheckBox* cbBrennwert;

protected:
    bool MayEditTexts() const override;
    bool CanClose() const override;
    // The lists follow a change of the interface language.
    void customEvent(QEvent* Event) override;

private:
    // The texts of the damping and language lists in the current language,
    // keeping the item each shows.
    void FillValueLists();
    void ShowClock(const std::string& Stamp);
    // Ends a transfer whose port did not open; false when it did open.
    bool StopAfterFailedOpen();
};

void LoadAdjustmentFile(TFormadjust& Window, const std::string& FileName);
void SaveAdjustmentFile(TFormadjust& Window, const std::string& FileName);

// Opens the one settings editor; reads from the instrument when ReadNow.
TFormadjust* ShowDeviceSettings(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow);
