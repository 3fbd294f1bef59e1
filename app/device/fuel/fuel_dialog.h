// The fuel record dialog: one fuel of a list, field by field, modal.
//
// EditFuelRecord binds the dialog to the list's current record. OK posts
// what was typed; Cancel (or Escape, or closing) drops it, and a record that
// was appended for the dialog goes with it. A fuel newly appended for the
// dialog gets the next number after the list's last one; an existing fuel
// keeps its number, so editing never duplicates a position. A description
// with ";" is refused, because ";" separates the fields of the fuel's line
// in the table files and in the instrument's commands.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "app/device/editors/device_window.h"
#include "platform/dataset/data_source.h"

class QLineEdit;
class QPushButton;
class TDataSet;
class TFieldBinding;

class TFormBrennstoffdialog : public QDialog {
    Q_OBJECT
public:
    explicit TFormBrennstoffdialog(const TDeviceWindowContext& Context, QWidget* Parent = nullptr);
    ~TFormBrennstoffdialog() override;

    // Shows DataSet's current record; null unbinds.
    void Bind(TDataSet* DataSet);
    void SetReadOnly(bool ReadOnly);
    // Whether the user changed any edit since it last showed its field.
    bool AnyModified() const;

    QLineEdit* dbEditId = nullptr;
    QLineEdit* DBEdit1 = nullptr;  // Description
    QLineEdit* DBEdit2 = nullptr;  // Co2Max
    QLineEdit* DBEdit3 = nullptr;  // A2
    QLineEdit* DBEdit4 = nullptr;  // B
    QLineEdit* DBEdit5 = nullptr;  // RefO2
    QLineEdit* DBEdit7 = nullptr;  // Vatr
    QLineEdit* DBEdit6 = nullptr;  // HU
    QLineEdit* DBEdit8 = nullptr;  // Vaf
    QLineEdit* DBEdit9 = nullptr;  // Special
    QPushButton* BtOk = nullptr;
    QPushButton* BtCancel = nullptr;
    TDataSource DataSource;

    // OK: refused, with an error box, while the description holds ";".
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TDeviceWindowContext Context_;
    std::vector<std::unique_ptr<TFieldBinding>> Bindings_;
};

// How EditFuelRecord runs its dialog: by default exec(); tests install a
// runner that types and presses buttons, and returns the dialog's result.
using TFuelDialogRunner = std::function<int(TFormBrennstoffdialog& Dialog)>;
void SetFuelDialogRunner(TFuelDialogRunner Runner);

// The modal dialog on DataSet's current record (see above).
void EditFuelRecord(TDataSet& DataSet, bool ReadOnly, const TDeviceWindowContext& Context);
