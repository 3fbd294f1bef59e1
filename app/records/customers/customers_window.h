// TFormKunden: the customer window, a thin layer over TCustomerRegister.
//
// The grid shows table Anlagen with every field, the edits below it the
// current row's fields; the buttons, the popup menu and the 100 ms timer
// forward to the register's logic. One instance at a time, in the main
// window's frame (ShowCustomers).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/dialogs/pending_edits.h"
#include "app/records/customers/customer_register.h"

class QCheckBox;
class QLineEdit;
class QMdiArea;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TDBGrid;
class QTimer;
class TDataSetModel;
class TDataSource;
class TFieldBinding;
class TFileFilter;

struct TCustomerWindowContext {
    TCustomerRegisterHooks Hooks;
    std::function<void(QWidget* Window)> ApplyLanguage;
    std::function<void(QWidget& Window, const QString& Group)> RestorePlacement;
    std::function<void(const QWidget& Window, const QString& Group)> SavePlacement;
    // Asks for the file to import (initial folder, Qt name filters); the
    // file-system path, or empty when cancelled. Empty: the open dialog.
    std::function<std::string(const QString& InitialDir, const QStringList& Filters)> ChooseFile;
    // The program directory (file-system path), the first folder of the
    // import dialog.
    std::string AppDir;
};

class TFormKunden : public QWidget {
    Q_OBJECT
public:
    explicit TFormKunden(const TCustomerWindowContext& Context, QWidget* Parent = nullptr);
    ~TFormKunden() override;

    TCustomerRegister& Register() { return *Register_; }
    TDataSetModel& GridModel() { return *Model_; }

    // The import through the open dialog; the error, if any, in a box.
    void MnImportClick();
    // Shows PopMain beside the menu button.
    void BtMenuClick();

    QLineEdit* EditSuch;
    TDBGrid* DBGrid1;
    QPushButton *BtNeu, *BtGleich, *BtMark, *BtSenden, *BtLeeren, *BtMessdaten, *BtMenu;
    QMenu* PopMain;
    QAction *Kundeduplizieren1, *Kundeloeschen1, *Alle1, *MnImport;
    QCheckBox* CbMark;
    QPlainTextEdit* MemoNotizen;
    QTimer* Timer1;
    TFileFilter* OpenDialog1;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    TCustomerWindowContext Context_;
    std::unique_ptr<TCustomerRegister> Register_;
    std::unique_ptr<TDataSource> Source_;
    TDataSetModel* Model_;
    std::vector<std::unique_ptr<TFieldBinding>> Bindings_;
    std::string LastImportFile_;
    TPendingEdits PendingEdits_;
};

// Creates the one customer window in Area on first use or brings it to the
// front, and positions on Customer at its next search.
TFormKunden* ShowCustomers(QMdiArea* Area, const TCustomerWindowContext& Context,
                           const std::string& Customer);
