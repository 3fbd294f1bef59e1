// The fuel table window: the instrument's fuel list, read, reordered,
// edited and written back, fuels taken over from the standard list that
// ships for each interface language, and fuel table files (.ftb).
//
// Both lists are memory datasets shown in read-only grids; single fuels are
// edited in the fuel record dialog. The instrument takes at most 30 fuels
// and makes the first 15 active; a longer list is written as far as the
// protocol allows, after the user has been told what will not be active.
#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "app/device/editors/device_window.h"
#include "app/device/fuel/fuel_record.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/ui/db_grid.h"

class QMenu;
class TFileFilter;
class QTableView;
class TDataSetModel;

class TFormBrennstoffe : public TDeviceEditor {
    Q_OBJECT
public:
    explicit TFormBrennstoffe(const TDeviceWindowContext& Context, QWidget* Parent = nullptr);
    ~TFormBrennstoffe() override;

    void ReadFromDevice() override;
    void WriteToDevice() override;
    void LoadFromFile(const std::string& FileName) override;
    void SaveToFile(const std::string& FileName) override;
    // Fills the standard list from a fuel table file; "Load error" when it
    // cannot be read.
    void LoadStandardTable(const std::string& FileName);

    void BtobenClick();
    void BtuntenClick();
    void Delete1Click();
    void New1Click();
    void Edit1Click();
    // "Resume": appends the standard list's current fuel after the last
    // one and moves the standard list on.
    void bernehmen1Click();
    void MenuItem1Click();  // "Show": the standard fuel, read-only
    // Right button over a fuel row: the fuel menu.
    void dbGridFuelMouseDown(Qt::MouseButton Button, const QPoint& Position);

    TMemoryDataSet TableFuel;
    TMemoryDataSet Tablestandard;
    TDataSource DataSourceFuel;
    TDataSource DataSourceStandard;
    TDBGrid* dbGridFuel = nullptr;
    TDBGrid* dbGridStandard = nullptr;
    QMenu* Popup1 = nullptr;
    QMenu* Popup2 = nullptr;
    TFileFilter* opendialogb = nullptr;
    QPushButton* Btoben = nullptr;
    QPushButton* Btunten = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TDBGrid* MakeGrid(const char* Name, const char* Hint, TDataSource& Source,
                      const QRect& Geometry);
    void FillFuels(TMemoryDataSet& DataSet, const std::vector<TFuelRecord>& Fuels);
    // Loads a file's fuels into DataSet; false when it cannot be read.
    bool LoadFuels(TMemoryDataSet& DataSet, const std::string& FileName);
    void SwapWithNeighbour(bool Up);
    void WarnOfInactiveFuels(int Count);

    // The grids' own models.
    TDataSetModel* FuelModel_ = nullptr;
    TDataSetModel* StandardModel_ = nullptr;
};

// The standard fuel list of an interface language: Default/<LangCode>/all_fuel.ftb.
std::string StandardFuelTablePath(const std::string& LangCode);

// Shows the one fuel table window (creating it with the standard list of
// LangCode) and, when ReadNow, reads the instrument's list.
TFormBrennstoffe* ShowFuelTable(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow,
                                const std::string& LangCode);
