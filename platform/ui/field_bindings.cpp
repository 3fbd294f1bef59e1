// Bindings of dataset fields to widgets.
#include "platform/ui/field_bindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <cmath>
#include <type_traits>

#include "platform/dataset/database_error.h"
#include "platform/dataset/dataset.h"
#include "platform/datetime/datetime.h"
#include "platform/ui/cp1252_input.h"
#include "platform/ui/number_input.h"
#include "platform/ui/qt_text.h"

// Carries one field's value to a widget and back. Load shows the field through the subclass's
// Show; a change by the user enters UserChanged, which gets the dataset into edit state and marks
// the value pending; UpdateData then writes it through Store. The base class holds this sequence
// and its flags, and the TWidgetBinding specializations supply the four hooks for each widget
// type. The constructor only notes the source: the link is made in Attach, once the subclass's
// hooks can be called.
TFieldBinding::TFieldBinding(TDataSource* Source, std::string FieldName)
    : fieldName_(std::move(FieldName)), source_(Source) {}

TFieldBinding::~TFieldBinding() {
    // The handlers capture this, so they must be cut before the binding goes.
    for (auto& C : connections_) QObject::disconnect(C);
    // The widget hooks belong to the subclass, which is gone by now.
    widget_ = nullptr;
    // With widget_ null, Load and UpdateReadOnly return at once, so a notice sent by the detaching
    // calls no hook.
    SetDataSource(nullptr);
}

void TFieldBinding::Attach(QWidget* Widget) {
    widget_ = Widget;
    Connect();
    // The widget's own destruction ends the binding's interest in it.
    connections_.push_back(QObject::connect(Widget, &QObject::destroyed, [this] {
        for (auto& C : connections_) QObject::disconnect(C);
        connections_.clear();
        widget_ = nullptr;
    }));
    // Linked after widget_ is set and the signals are connected, since the link's notices may call
    // Load.
    SetDataSource(source_);
    Load();
}

// Looked up by name on each call and not kept, so closing and reopening the dataset leaves no
// stale pointer here. Null while the link is inactive.
TField* TFieldBinding::Field() const {
    TDataSet* Ds = DataSet();
    return Active() && Ds != nullptr ? Ds->FindField(fieldName_) : nullptr;
}

void TFieldBinding::Load() {
    if (widget_ == nullptr) return;
    // Setting a widget's value can fire the same signal as typing does; the flag makes UserChanged
    // ignore it.
    loading_ = true;
    try {
        TField* field = Field();
        // A field without a record buffer has no value to read, so the widget is shown as having
        // no record.
        Show(field != nullptr && field->DataSet()->GetActiveRecordBuffer() != nullptr ? field
                                                                                      : nullptr);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    loading_ = false;
    modified_ = false;
    pending_ = false;
    UpdateReadOnly();
}

bool TFieldBinding::MayStartEdit() const {
    // Without a current record an edit would start a new one (a dataset
    // edits an empty table by inserting), and what the user typed would be
    // stored as a record of its own without anything else it needs. Records
    // are made by the window's own commands.
    const TDataSet* Ds = DataSet();
    // Callers test Editing() first, so a dataset already inserting into an empty table still takes
    // input although this returns false.
    return DataSource() != nullptr && DataSource()->AutoEdit && Ds != nullptr && !Ds->IsEmpty();
}

void TFieldBinding::UpdateReadOnly() {
    if (widget_ == nullptr) return;
    TField* field = Field();
    bool CanEdit = false;
    try {
        CanEdit = !ReadOnly && field != nullptr && field->CanModify() &&
                  (Editing() || MayStartEdit());
    } catch (...) {
        // A field whose data set cannot answer is shown read-only: the
        // failure surfaces at the next step that reads or writes the record.
    }
    SetWidgetReadOnly(!CanEdit);
}

void TFieldBinding::RecordChanged(TField* field) {
    if (startingEdit_) return;
    // A null field means the record as a whole changed; otherwise a change of another field leaves
    // this widget, and any text typed in it, alone.
    if (field == nullptr || field == Field()) Load();
}

void TFieldBinding::UserChanged() {
    if (loading_ || widget_ == nullptr) return;
    TField* field = Field();
    bool canModify = false;
    try {
        canModify = !ReadOnly && field != nullptr && field->CanModify();
    } catch (...) {
        // Taken as read-only: the typed text is put back below, and the
        // failure surfaces at the next step that reads or writes the record.
    }
    // Load puts the field's value back over what was typed and clears the flags.
    if (!canModify || (!Editing() && !MayStartEdit())) {
        Load();
        return;
    }
    // Starting the edit tells every link that the record changed; this
    // widget already holds the user's value and must not be reloaded.
    startingEdit_ = true;
    bool editing = false;
    try {
        editing = Edit();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    startingEdit_ = false;
    // Reached both when Edit returns false and when it throws; either way the typed value is
    // dropped.
    if (!editing) {
        Load();
        return;
    }
    // The two flags part at the write: UpdateData clears pending_, while modified_ stays set until
    // the next Load.
    modified_ = true;
    pending_ = true;
}

void TFieldBinding::UpdateData() {
    if (!pending_ || widget_ == nullptr) return;
    TField* field = Field();
    if (field == nullptr) return;
    try {
        // If Store throws, pending_ stays true, so the value is kept and a later Commit or post
        // tries it again.
        Store(field);
    } catch (const EFieldValueError& Error) {
        // The user knows the field by the caption beside the widget.
        throw EFieldValueError(Error.what(), Caption(), Error.Value());
    }
    pending_ = false;
}

std::string TFieldBinding::Caption() const {
    if (widget_ != nullptr) {
        // A label knows its buddy but the widget does not know its label, so the window's labels
        // are searched. "&Name: " gives "Name": the shortcut mark goes first, then the trailing
        // colon and spaces. A label left empty is passed over.
        for (const QLabel* Label : widget_->window()->findChildren<QLabel*>()) {
            if (Label->buddy() != widget_) continue;
            QString Text = Label->text();
            Text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            Text.replace(QStringLiteral("&&"), QStringLiteral("&"));
            while (Text.endsWith(QLatin1Char(':')) || Text.endsWith(QLatin1Char(' ')))
                Text.chop(1);
            if (!Text.isEmpty()) return QStringToCp1252(Text);
        }
    }
    TField* field = Field();
    return field != nullptr ? field->DisplayName() : fieldName_;
}

void TFieldBinding::Commit() {
    if (!pending_) return;
    // Commit runs from widget signals, so an exception ends here and not in Qt's event handling.
    try {
        UpdateRecord();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

void TFieldBinding::Reset() {
    Load();
}

void TFieldBinding::SetReadOnly(bool readOnly) {
    ReadOnly = readOnly;
    NotifyEditingChanged();
    UpdateReadOnly();
}

// This widget_ is the typed pointer the hooks use, apart from the base class's private one. The
// base sets its own to null when the widget is destroyed and calls Show, Store and
// SetWidgetReadOnly only while it is set, so the hooks need no check.
template <class TWidget>
TWidgetBinding<TWidget>::TWidgetBinding(TWidget* widget, TDataSource* source, std::string fieldName)
    : TFieldBinding(source, std::move(fieldName)), widget_(widget) {
    // Qt shows the special text when the date is the minimum, which stands for null here. It is a
    // space because an empty text would turn the feature off.
    if constexpr (std::is_same_v<TWidget, QDateEdit>)
        widget_->setSpecialValueText(QStringLiteral(" "));
    // The field stores CP1252: a character it cannot hold is refused where
    // the user types it, rather than stored as "?".
    if constexpr (std::is_same_v<TWidget, QLineEdit> || std::is_same_v<TWidget, QComboBox> ||
                  std::is_same_v<TWidget, QPlainTextEdit>)
        TakeOnlyCp1252(widget_);
    // Called from this constructor's body, not the base's: Attach calls the virtual hooks, which
    // reach this class only once the base is built.
    Attach(widget);
}

// ------------------------------------------------------------------ line edit

template <>
void TWidgetBinding<QLineEdit>::Connect() {
    // Unlike textChanged, textEdited is not emitted by setText, so Show does not come back as a
    // user's change.
    connections_.push_back(
        QObject::connect(widget_, &QLineEdit::textEdited, [this] { UserChanged(); }));
    connections_.push_back(
        QObject::connect(widget_, &QLineEdit::editingFinished, [this] { Commit(); }));
}

template <>
void TWidgetBinding<QLineEdit>::Show(TField* field) {
    TakeWhatFieldHolds(widget_, field);
    widget_->setText(field != nullptr ? Cp1252ToQString(field->Text()) : QString());
    bool text =
        field != nullptr && (field->DataType() == ftString || field->DataType() == ftFixedChar);
    // Only a text field with a known size limits typing: a string field of size 20 takes 20
    // characters, while a number field gets 32767, Qt's own default.
    widget_->setMaxLength(text && field->Size() > 0 ? field->Size() : 32767);
}

template <>
void TWidgetBinding<QLineEdit>::Store(TField* field) {
    field->SetText(QStringToCp1252(widget_->text()));
}

template <>
void TWidgetBinding<QLineEdit>::SetWidgetReadOnly(bool readOnly) {
    widget_->setReadOnly(readOnly);
}

// ------------------------------------------------------------------ memo

template <>
void TWidgetBinding<QPlainTextEdit>::Connect() {
    // QPlainTextEdit has no editingFinished signal, so nothing here commits; the text stays
    // pending until UpdateData runs. textChanged also fires for setPlainText, hence the test of
    // Loading().
    connections_.push_back(QObject::connect(widget_, &QPlainTextEdit::textChanged, [this] {
        if (!Loading()) UserChanged();
    }));
}

template <>
void TWidgetBinding<QPlainTextEdit>::Show(TField* field) {
    QString text = field != nullptr ? Cp1252ToQString(field->AsString()) : QString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    widget_->setPlainText(text);
}

template <>
void TWidgetBinding<QPlainTextEdit>::Store(TField* field) {
    QString text = widget_->toPlainText();
    // The widget's text has bare LF line ends, so this does not double a CR: "a" CR LF "b" is
    // shown with LF and stored with CR LF again.
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    field->SetAsString(QStringToCp1252(text));
}

template <>
void TWidgetBinding<QPlainTextEdit>::SetWidgetReadOnly(bool readOnly) {
    widget_->setReadOnly(readOnly);
}

// ------------------------------------------------------------------ check box

template <>
void TWidgetBinding<QCheckBox>::Connect() {
    // A click is a finished entry, so it is written at once. If UserChanged put the old value
    // back, nothing is pending and Commit does nothing.
    connections_.push_back(QObject::connect(widget_, &QCheckBox::clicked, [this] {
        UserChanged();
        Commit();
    }));
}

template <>
void TWidgetBinding<QCheckBox>::Show(TField* field) {
    bool Checked = false;
    // A null field shows as unchecked, the same as false or 0.
    if (field != nullptr && !field->IsNull()) {
        switch (field->DataType()) {
            case ftString:
            case ftFixedChar:
            case ftWideString:
                Checked = field->AsBoolean();
                break;
            case ftBoolean:
                Checked = field->AsBoolean();
                break;
            default:
                // Any number but 0 counts as checked. A field holding 2 shows checked, and
                // checking the box again after clearing it stores 1.
                Checked = field->AsFloat() != 0;
        }
    }
    widget_->setChecked(Checked);
}

template <>
void TWidgetBinding<QCheckBox>::Store(TField* field) {
    bool Checked = widget_->isChecked();
    switch (field->DataType()) {
        case ftBoolean:
            field->SetAsBoolean(Checked);
            break;
        case ftString:
        case ftFixedChar:
        case ftWideString:
            field->SetAsString(Checked ? "True" : "False");
            break;
        default:
            field->SetAsInteger(Checked ? 1 : 0);
    }
}

template <>
void TWidgetBinding<QCheckBox>::SetWidgetReadOnly(bool readOnly) {
    // A check box has no read-only mode. Shutting out mouse and focus keeps it from being changed
    // without greying it as disabling would.
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    widget_->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

// ------------------------------------------------------------------ date edit

template <>
void TWidgetBinding<QDateEdit>::Connect() {
    connections_.push_back(QObject::connect(widget_, &QDateEdit::dateChanged, [this] {
        if (!Loading()) UserChanged();
    }));
    connections_.push_back(
        QObject::connect(widget_, &QDateEdit::editingFinished, [this] { Commit(); }));
}

template <>
void TWidgetBinding<QDateEdit>::Show(TField* field) {
    if (field == nullptr || field->IsNull()) {
        // The minimum date is the mark for null in both directions: Store clears the field when it
        // finds that date.
        widget_->setDate(widget_->minimumDate());
        return;
    }
    TCalendarDate D = DecodeDate(field->AsDateTime());
    widget_->setDate(QDate(D.Year, D.Month, D.Day));
}

template <>
void TWidgetBinding<QDateEdit>::Store(TField* field) {
    QDate Date = widget_->date();
    if (Date == widget_->minimumDate()) {
        field->Clear();
        return;
    }
    std::optional<TDateTime> Value = TryEncodeDate(Date.year(), Date.month(), Date.day());
    if (!Value) {
        field->Clear();
        return;
    }
    // A date-time field keeps its time of day.
    double Old = field->IsNull() ? 0.0 : field->AsDateTime();
    // The part after the day number is the time. 45000.75 leaves 0.75, or 18:00; for days before
    // the zero date the fraction still counts forward, so -1.25 leaves -0.25 and std::abs makes it
    // 0.25, or 06:00.
    double Time =
        field->DataType() == ftDateTime ? std::abs(Old - static_cast<double>(Trunc(Old))) : 0.0;
    field->SetAsDateTime(Time != 0 ? ComposeDateTime(*Value, Time) : *Value);
}

template <>
void TWidgetBinding<QDateEdit>::SetWidgetReadOnly(bool readOnly) {
    widget_->setReadOnly(readOnly);
}

// ------------------------------------------------------------------ combo box

template <>
void TWidgetBinding<QComboBox>::Connect() {
    connections_.push_back(QObject::connect(widget_, &QComboBox::activated, [this] {
        UserChanged();
        Commit();
    }));
    // A combo box has a line edit only while it is editable, so it must be made editable before
    // the binding is built for typed text to be noticed.
    if (QLineEdit* Line = widget_->lineEdit()) {
        connections_.push_back(
            QObject::connect(Line, &QLineEdit::textEdited, [this] { UserChanged(); }));
        connections_.push_back(
            QObject::connect(Line, &QLineEdit::editingFinished, [this] { Commit(); }));
    }
}

template <>
void TWidgetBinding<QComboBox>::Show(TField* field) {
    QString text = field != nullptr ? Cp1252ToQString(field->Text()) : QString();
    // A text not in the list gives -1, which leaves a plain combo box with nothing selected; an
    // editable one shows the text itself.
    int Index = widget_->findText(text);
    if (widget_->isEditable())
        widget_->setEditText(text);
    else
        widget_->setCurrentIndex(Index);
}

template <>
void TWidgetBinding<QComboBox>::Store(TField* field) {
    field->SetText(QStringToCp1252(widget_->currentText()));
}

template <>
void TWidgetBinding<QComboBox>::SetWidgetReadOnly(bool readOnly) {
    // A combo box has no read-only mode of its own, so it is disabled.
    widget_->setEnabled(!readOnly);
}

// The template's members are defined in this file alone, so other files can link only the types
// listed here. A new widget type needs its four hooks specialized above this point and a line of
// its own.
template class TWidgetBinding<QLineEdit>;
template class TWidgetBinding<QPlainTextEdit>;
template class TWidgetBinding<QCheckBox>;
template class TWidgetBinding<QDateEdit>;
template class TWidgetBinding<QComboBox>;
