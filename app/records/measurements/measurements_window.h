// TFormMData: the measurement window, a thin layer over TMeasurementRegister.
//
// The upper grid shows the current or archived measurements, the lower one
// the measured values of the selected one, the edits beside them its header
// fields. The buttons, the popup menu, the customer filter edit and the
// 100 ms timer forward to the register's logic. One instance at a time, in
// the main window's frame (ShowMeasurements).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/dialogs/pending_edits.h"
#include "app/records/measurements/measurement_register.h"
#include "app/reports/script/form_pscript.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;
class TDBNavigator;
class TDataSetModel;
class TFieldBinding;

struct TMeasurementWindowContext {
    // Hooks the window leaves empty get its own: the hourglass with the
    // window disabled, the record picker, the system clipboard, the script
    // window below.
    TMeasurementRegisterHooks Hooks;
    // How a report script runs (its ScriptBoxChecked follows the "Script"
    // box).
    TScriptWindowContext Script;
    std::function<void(QWidget* Window)> ApplyLanguage;
    // Alt+F11: the editor of the window's texts.
    std::function<void(QWidget* Window)> EditWindowTexts;
    std::function<void(QWidget& Window, const QString& Group)> RestorePlacement;
    std::function<void(const QWidget& Window, const QString& Group)> SavePlacement;
    // The user level (above 3 the values are editable); empty: 1.
    std::function<int()> UserLevel;
    // The main window's "Scripte bearbeiten" is ticked; empty: no.
    std::function<bool()> ScriptsEnabled;
};

class TFormMData : public QWidget {
    Q_OBJECT
public:
    explicit TFormMData(const TMeasurementWindowContext& Context, QWidget* Parent = nullptr);
    ~TFormMData() override;

    TMeasurementRegister& Register() { return *Register_; }
    TDataSetModel& MeasurementModel() { return *MeasurementModel_; }
    TDataSetModel& ValueModel() { return *ValueModel_; }
    const TMeasurementWindowContext& Context() const { return Context_; }

    // What ShowMeasurements does to a window that exists: filter, user
    // level, the "Script" box, the view at the next tick.
    void Prepare(const std::string& Filter);
    // The caption, the view buttons and the filter edit after the logic.
    void UpdateControls();
    // The measurement grid's popup menu at At (grid coordinates).
    void ShowPopup(const QPoint& At);

    QPushButton *BtAktuell, *BtArchiv, *BtRefresh, *BtClear, *BtDelete, *BtSetKundennr, *BtKunden,
        *BtClipboard, *BtDrucken, *BtSave;
    QPushButton *BtArchivieren, *BtalleArchivieren;
    QWidget* PanelArchiv;
    QLabel* LabelKundennr;
    QLineEdit* EditKundennr;
    QToolButton* BtKundennr;
    QCheckBox* cbScript;
    QTableView* dbGridMessung;
    QTableView* dbGridMesswert;
    TDBNavigator* Navigator;
    QLineEdit *EditKndNr, *EditName, *EditStrasse, *EditPlzOrt, *EditPruefer;
    QPlainTextEdit *MemoAufgabe, *MemoKommentar;
    QMenu* PopupMenu1;
    QAction *MnFormDrucken, *ClipboardLeeren1;
    QTimer* Timer1;

protected:
    void closeEvent(QCloseEvent* Event) override;
    // A new language gives a new caption; the view shown follows it again.
    void customEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TMeasurementWindowContext Context_;
    std::unique_ptr<TMeasurementRegister> Register_;
    TDataSetModel* MeasurementModel_;
    TDataSetModel* ValueModel_;
    std::vector<std::unique_ptr<TFieldBinding>> Bindings_;
    QString BaseCaption_;
    TPendingEdits PendingEdits_;
};

// Creates the one measurement window in Area on first use or brings it to
// the front; a filter that is not blank shows that customer's archive.
TFormMData* ShowMeasurements(QMdiArea* Area, const TMeasurementWindowContext& Context,
                             const std::string& Filter);
