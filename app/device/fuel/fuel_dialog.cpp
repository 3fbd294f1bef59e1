// The fuel record dialog; see fuel_dialog.h.
#include "app/device/fuel/fuel_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/base/dialogs/event_guard.h"
#include "app/device/editors/device_messages.h"
#include "app/device/fuel/fuel_record.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/field_bindings.h"

namespace {

// Lets the user view or change one fuel record in a modal dialog. EditFuelRecord binds the edits
// to the dataset's current record and runs the dialog, through an installed runner if there is
// one. On OK, accept() checks the texts and moves them into the record buffer, staying open if a
// value is refused. EditFuelRecord then posts or cancels, depending on the result and the state
// the dataset is left in.
TFuelDialogRunner& DialogRunner() {
    static TFuelDialogRunner runner;
    return runner;
}

}  // namespace

TFormBrennstoffdialog::TFormBrennstoffdialog(const TDeviceWindowContext& Context, QWidget* Parent)
    : QDialog(Parent), Context_(Context) {
    setObjectName(QStringLiteral("FormBrennstoffdialog"));
    setWindowTitle(QStringLiteral("Brennstoff"));
    setFixedSize(290, 294);
    setToolTip(Cp1252ToQString(
        "BRENNSTOFFDIALOG:\r\nAktiv nur unter der aktuellen Bennstoffliste, k\xF6nnen Sie Werte "
        "der Brennstoffe selbst \xE4ndern oder neue Brennstoffe anlegen.\r\n\r\nWenn Sie sich in "
        "der Standard Tabelle befinden sind die Werte nicht \xE4nderbar."));

    struct TEditDef {
        // A reference to the member pointer, so the loop below fills dbEditId and the DBEdit
        // members through the table.
        QLineEdit*& Edit;
        const char* Name;
        const char* Field;
        const char* Label;
        const char* Unit;
    };
    const TEditDef Edits[] = {
        {dbEditId, "dbEditId", "ID", "ID", ""},
        {DBEdit1, "DBEdit1", "Description", "Bezeichnung", ""},
        {DBEdit2, "DBEdit2", "Co2Max", "Co2Max", "%"},
        {DBEdit3, "DBEdit3", "A2", "A2", ""},
        {DBEdit4, "DBEdit4", "B", "B", ""},
        {DBEdit5, "DBEdit5", "RefO2", "O2 Bezugswert", "%"},
        {DBEdit7, "DBEdit7", "Vatr", "Vatr", ""},
        {DBEdit8, "DBEdit8", "Vaf", "Vaf", ""},
        {DBEdit6, "DBEdit6", "HU", "Hu", ""},
        {DBEdit9, "DBEdit9", "Special", "Russ", ""},
    };
    // Ten rows of 24 pixels take Top from 8 to 248, so the buttons start at 254 and end at 280,
    // inside the fixed height of 294.
    int Top = 8;
    for (const TEditDef& Def : Edits) {
        auto* label = new QLabel(Cp1252ToQString(Def.Label), this);
        // Named after its edit, so that the language texts reach it.
        label->setObjectName(QStringLiteral("Label") + QString::fromLatin1(Def.Name));
        label->setGeometry(8, Top + 3, 96, 18);
        Def.Edit = new QLineEdit(this);
        Def.Edit->setObjectName(QString::fromLatin1(Def.Name));
        // Def.Edit was assigned just above and refers to the member itself, so this comparison
        // picks out the description row, which gets the wider edit.
        Def.Edit->setGeometry(108, Top, Def.Edit == DBEdit1 ? 174 : 96, 21);
        // The label names the edit's field where a value is refused.
        label->setBuddy(Def.Edit);
        if (*Def.Unit)
            (new QLabel(QString::fromLatin1(Def.Unit), this))->setGeometry(210, Top + 3, 20, 18);
        Bindings_.push_back(std::make_unique<TLineEditBinding>(Def.Edit, &DataSource, Def.Field));
        Top += 24;
    }
    // Matches the length SetFuelFields and the line parsers cut to, so nothing typed here is lost
    // later.
    DBEdit1->setMaxLength(static_cast<int>(FuelDescriptionLength));

    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    BtOk->setGeometry(108, Top + 6, 80, 26);
    BtCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    BtCancel->setGeometry(198, Top + 6, 84, 26);
    // accept() is virtual, so the click runs this class's checks although QDialog's is named.
    connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormBrennstoffdialog::~TFormBrennstoffdialog() {
    // The bindings hold pointers to DataSource and the edits, so they go while both still exist.
    Bindings_.clear();
    DataSource.SetDataSet(nullptr);
}

void TFormBrennstoffdialog::Bind(TDataSet* DataSet) {
    DataSource.SetDataSet(DataSet);
}

void TFormBrennstoffdialog::SetReadOnly(bool ReadOnly) {
    for (auto& Binding : Bindings_) Binding->SetReadOnly(ReadOnly);
    // Only the change to read-only touches the colours; with false the palettes stay as they are.
    if (!ReadOnly) return;
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        QPalette Palette = edit->palette();
        // The edits take the button colour as background, to look locked.
        Palette.setColor(QPalette::Base, Palette.color(QPalette::Button));
        edit->setPalette(Palette);
    }
}

bool TFormBrennstoffdialog::AnyModified() const {
    for (const auto& Binding : Bindings_)
        if (Binding->Modified()) return true;
    return false;
}

void TFormBrennstoffdialog::accept() {
    if (DBEdit1->text().contains(QLatin1Char(';'))) {
        if (Context_.ShowErrorBox)
            Context_.ShowErrorBox(MessageText(Context_.Message, kFuelSemicolonMessage));
        DBEdit1->setFocus();
        return;
    }
    // The fields check what was typed (a number field takes no letters); the
    // dialog stays open with the field's message rather than let OK fail
    // after it has closed.
    TDataSet* Data = DataSource.DataSet();
    // A record that is only being browsed has nothing to write back, so OK closes the dialog at
    // once.
    if (Data && IsEditState(Data->State())) {
        try {
            Data->UpdateRecord();
        } catch (const EFieldValueError& Error) {
            // A refused field value gets a message built from the message texts; other exceptions
            // show their own text below.
            if (Context_.ShowErrorBox) Context_.ShowErrorBox(FieldValueMessage(Context_.Message, Error));
            return;
        } catch (const std::exception& Error) {
            if (Context_.ShowErrorBox) Context_.ShowErrorBox(Error.what());
            return;
        }
    }
    QDialog::accept();
}

void TFormBrennstoffdialog::keyPressEvent(QKeyEvent* Event) {
    // The keypad flag is masked out, so Alt+F11 matches with or without it, but not together with
    // Shift or Ctrl.
    if (Event->key() == Qt::Key_F11 &&
        (Event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
        if (Context_.EditWindowTexts) Context_.EditWindowTexts(this);
        return;
    }
    QDialog::keyPressEvent(Event);
}

void SetFuelDialogRunner(TFuelDialogRunner Runner) {
    // An empty Runner brings back exec(), because EditFuelRecord tests the stored function before
    // calling it.
    DialogRunner() = std::move(Runner);
}

void EditFuelRecord(TDataSet& DataSet, bool ReadOnly, const TDeviceWindowContext& Context) {
    TFormBrennstoffdialog Dialog(Context);
    if (Context.ApplyLanguage) Context.ApplyLanguage(&Dialog);
    Dialog.Bind(&DataSet);
    Dialog.SetReadOnly(ReadOnly);
    const int Result = DialogRunner() ? DialogRunner()(Dialog) : Dialog.exec();
    // The state is read after the dialog has run: a new record arrives in dsInsert, while an
    // existing one may arrive browsing and enter dsEdit only while the dialog is open. In any
    // other state there is nothing to post or cancel.
    const bool Appended = DataSet.State() == dsInsert;
    const bool Editing = Appended || DataSet.State() == dsEdit;
    // ReadOnly cancels even after OK, so a list that is only shown never receives a post from
    // here.
    if (Result != QDialog::Accepted || ReadOnly) {
        if (Editing) DataSet.Cancel();
    } else if (Appended) {
        // A runner may return Accepted without passing through accept(), so the texts are moved
        // into the record here as well.
        DataSet.UpdateRecord();
        // A list loaded from a file can already count to the top of the
        // 16-bit number; the new fuel then shares the highest number.
        DataSet.FieldByName("N")->SetAsInteger(std::min(DataSet.RecordCount() + 1, INT16_MAX));
        DataSet.Post();
    } else if (Editing) {
        // OK without a changed edit cancels, so an untouched record is not posted.
        if (Dialog.AnyModified())
            DataSet.Post();
        else
            DataSet.Cancel();
    }
    // The dataset belongs to the caller and outlives this local dialog.
    Dialog.Bind(nullptr);
}
