// TFormHcheck: the heating-check window, a thin modal layer over
// THeatingCheck.
//
// Page "Seite 1" holds the addresses, the building, the heat generator, the
// four sums, the day and the recommendation; page "Seite 2" the losses, the
// eight assessments as drop-down lists that store the chosen item's index,
// the two check boxes and the points. The edits are bound to the row; the
// buttons forward to the logic. ShowHeatingCheck makes, shows and releases
// the window for the current row of a measurement table.
#pragma once

#include <QDialog>
#include <QSize>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/records/heatingcheck/heating_check.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDBNavigator;
class TDataSource;
class TFieldBinding;
class TPrintProducer;

// The window's labels are fixed German texts, as the check itself is
// German: it takes no part in the language switching.
struct THeatingCheckContext {
    // The customer picker over table Anlagen showing FieldNames; true when a
    // row was chosen, its fields then in LookupResult. Empty: the program's
    // record picker.
    std::function<bool(const std::vector<std::string>& FieldNames)> ChooseCustomer;
    // Where the protocol goes; null: the program's output window.
    TPrintProducer* Output = nullptr;
    // The language of the record picker's own texts.
    std::string LangCode = "DE";
    std::string DatabaseName = kHeatingCheckDatabaseName;
    // Runs the window once it is ready; empty: modally. Tests act on it here.
    std::function<void(class TFormHcheck& Window)> Run;
};

// The window's size when it opens: narrower than the main window's default
// 734 x 783, with every field of both pages at its full size.
inline constexpr QSize kHeatingCheckDefaultSize{720, 720};

class TFormHcheck : public QDialog {
    Q_OBJECT
public:
    explicit TFormHcheck(const THeatingCheckContext& Context, QWidget* Parent = nullptr);
    ~TFormHcheck() override;

    THeatingCheck& Check() { return *Check_; }
    // Links the controls to the row; until then they do not follow the row
    // being built.
    void AttachRow();

    void BtOwnerClick();
    void BtOperatorClick();
    void BtPrintClick();
    void BtCloseClick();

    QTabWidget* PageControl1;
    QWidget *TabSheet1, *TabSheet2;
    QPushButton *BtOwner, *BtOperator, *BtPrint, *BtClose;
    QDateEdit* EditDatum;
    QPlainTextEdit* MemoEmpfehlung;
    std::vector<QComboBox*> Assessments;  // in the order of kHeatingCheckAssessments
    QCheckBox *CbRegelung, *CbHeizventil;
    TDBNavigator* Navigator;

    // The edit bound to a field, or null.
    QLineEdit* EditOf(const std::string& FieldName) const;

    // Closing keeps what was typed; a row that cannot be posted keeps the
    // window open, with the error shown.
    void done(int Result) override;

private:
    void Adopt(bool Owner);

    THeatingCheckContext Context_;
    std::unique_ptr<THeatingCheck> Check_;
    std::unique_ptr<TDataSource> Source_;
    std::vector<std::unique_ptr<TFieldBinding>> Bindings_;
    std::vector<std::pair<std::string, QLineEdit*>> Edits_;
};

// Opens the check of the current row of Measurements (its values in
// Values): finds its Hcheck row or builds it, shows the window modally and
// releases it. False, after the error box "Datenaufbau nicht möglich", when
// there is no row and none can be built.
bool ShowHeatingCheck(TDataSet& Measurements, TDataSet& Values,
                      const THeatingCheckContext& Context = {}, QWidget* Parent = nullptr);
