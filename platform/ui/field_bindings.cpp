// Bindings of dataset fields to widgets.
#include "platform/ui/field_bindings.h"

#include <QCheckBox>
#include <cmath>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/dataset/dataset.h"
#include "platform/datetime/datetime.h"
#include "platform/ui/qt_text.h"

TFieldBinding::TFieldBinding(TDataSource* source, std::string fieldName)
    : fieldName_(std::move(fieldName)), source_(source) {}

TFieldBinding::~TFieldBinding() {
    for (auto& c : connections_) QObject::disconnect(c);
    SetDataSource(nullptr);
}

void TFieldBinding::Attach(QWidget* widget) {
    widget_ = widget;
    Connect();
    // The widget's own destruction ends the binding's interest in it.
    connections_.push_back(QObject::connect(widget, &QObject::destroyed, [this] {
        for (auto& c : connections_) QObject::disconnect(c);
        connections_.clear();
        widget_ = nullptr;
    }));
    SetDataSource(source_);
    Load();
}

TField* TFieldBinding::Field() const {
    TDataSet* ds = DataSet();
    return Active() && ds != nullptr ? ds->FindField(fieldName_) : nullptr;
}

void TFieldBinding::Load() {
    if (widget_ == nullptr) return;
    loading_ = true;
    try {
        TField* field = Field();
        Show(field != nullptr && field->DataSet()->GetActiveRecordBuffer() != nullptr ? field : nullptr);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    loading_ = false;
    modified_ = false;
    UpdateReadOnly();
}

void TFieldBinding::UpdateReadOnly() {
    if (widget_ == nullptr) return;
    TField* field = Field();
    bool canEdit = false;
    try {
        canEdit = !ReadOnly && field != nullptr && field->CanModify() &&
                  (Editing() || (DataSource() != nullptr && DataSource()->AutoEdit));
    } catch (...) {
    }
    SetWidgetReadOnly(!canEdit);
}

void TFieldBinding::RecordChanged(TField* field) {
    if (startingEdit_) return;
    if (field == nullptr || field == Field()) Load();
}

void TFieldBinding::UserChanged() {
    if (loading_ || widget_ == nullptr) return;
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
    if (!editing) {
        Load();
        return;
    }
    modified_ = true;
}

void TFieldBinding::UpdateData() {
    if (!modified_ || widget_ == nullptr) return;
    TField* field = Field();
    if (field == nullptr) return;
    Store(field);
    modified_ = false;
}

void TFieldBinding::Commit() {
    if (!modified_) return;
    try {
        UpdateRecord();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

void TFieldBinding::Reset() { Load(); }

// ------------------------------------------------------------------ line edit

TLineEditBinding::TLineEditBinding(QLineEdit* edit, TDataSource* source, std::string fieldName)
    : TFieldBinding(source, std::move(fieldName)), edit_(edit) {
    Attach(edit);
}

void TLineEditBinding::Connect() {
    connections_.push_back(QObject::connect(edit_, &QLineEdit::textEdited, [this] { UserChanged(); }));
    connections_.push_back(QObject::connect(edit_, &QLineEdit::editingFinished, [this] { Commit(); }));
}

void TLineEditBinding::Show(TField* field) {
    edit_->setText(field != nullptr ? Cp1252ToQString(field->Text()) : QString());
    bool text = field != nullptr && (field->DataType() == ftString || field->DataType() == ftFixedChar);
    edit_->setMaxLength(text && field->Size() > 0 ? field->Size() : 32767);
}

void TLineEditBinding::Store(TField* field) { field->SetText(QStringToCp1252(edit_->text())); }

void TLineEditBinding::SetWidgetReadOnly(bool readOnly) { edit_->setReadOnly(readOnly); }

// ------------------------------------------------------------------ memo

TMemoBinding::TMemoBinding(QPlainTextEdit* memo, TDataSource* source, std::string fieldName)
    : TFieldBinding(source, std::move(fieldName)), memo_(memo) {
    Attach(memo);
}

void TMemoBinding::Connect() {
    connections_.push_back(QObject::connect(memo_, &QPlainTextEdit::textChanged, [this] {
        if (!Loading()) UserChanged();
    }));
}

void TMemoBinding::Show(TField* field) {
    QString text = field != nullptr ? Cp1252ToQString(field->AsString()) : QString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo_->setPlainText(text);
}

void TMemoBinding::Store(TField* field) {
    QString text = memo_->toPlainText();
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    field->SetAsString(QStringToCp1252(text));
}

void TMemoBinding::SetWidgetReadOnly(bool readOnly) { memo_->setReadOnly(readOnly); }

// ------------------------------------------------------------------ check box

TCheckBoxBinding::TCheckBoxBinding(QCheckBox* box, TDataSource* source, std::string fieldName)
    : TFieldBinding(source, std::move(fieldName)), box_(box) {
    Attach(box);
}

void TCheckBoxBinding::Connect() {
    connections_.push_back(QObject::connect(box_, &QCheckBox::clicked, [this] {
        UserChanged();
        Commit();
    }));
}

void TCheckBoxBinding::Show(TField* field) {
    bool checked = false;
    if (field != nullptr && !field->IsNull()) {
        switch (field->DataType()) {
            case ftString:
            case ftFixedChar:
            case ftWideString: checked = field->AsBoolean(); break;
            case ftBoolean: checked = field->AsBoolean(); break;
            default: checked = field->AsFloat() != 0;
        }
    }
    box_->setChecked(checked);
}

void TCheckBoxBinding::Store(TField* field) {
    bool checked = box_->isChecked();
    switch (field->DataType()) {
        case ftBoolean: field->SetAsBoolean(checked); break;
        case ftString:
        case ftFixedChar:
        case ftWideString: field->SetAsString(checked ? "True" : "False"); break;
        default: field->SetAsInteger(checked ? 1 : 0);
    }
}

void TCheckBoxBinding::SetWidgetReadOnly(bool readOnly) {
    box_->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    box_->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

// ------------------------------------------------------------------ date edit

TDateEditBinding::TDateEditBinding(QDateEdit* edit, TDataSource* source, std::string fieldName)
    : TFieldBinding(source, std::move(fieldName)), edit_(edit) {
    edit_->setSpecialValueText(QStringLiteral(" "));
    Attach(edit);
}

void TDateEditBinding::Connect() {
    connections_.push_back(QObject::connect(edit_, &QDateEdit::dateChanged, [this] {
        if (!Loading()) UserChanged();
    }));
    connections_.push_back(QObject::connect(edit_, &QDateEdit::editingFinished, [this] { Commit(); }));
}

void TDateEditBinding::Show(TField* field) {
    if (field == nullptr || field->IsNull()) {
        edit_->setDate(edit_->minimumDate());
        return;
    }
    TCalendarDate d = DecodeDate(field->AsDateTime());
    edit_->setDate(QDate(d.Year, d.Month, d.Day));
}

void TDateEditBinding::Store(TField* field) {
    QDate date = edit_->date();
    if (date == edit_->minimumDate()) {
        field->Clear();
        return;
    }
    std::optional<TDateTime> value = TryEncodeDate(date.year(), date.month(), date.day());
    if (!value) {
        field->Clear();
        return;
    }
    // A date-time field keeps its time of day.
    double old = field->IsNull() ? 0.0 : field->AsDateTime();
    double time = field->DataType() == ftDateTime ? std::abs(old - static_cast<double>(Trunc(old))) : 0.0;
    field->SetAsDateTime(time != 0 ? ComposeDateTime(*value, time) : *value);
}

void TDateEditBinding::SetWidgetReadOnly(bool readOnly) { edit_->setReadOnly(readOnly); }

// ------------------------------------------------------------------ combo box

TComboBoxBinding::TComboBoxBinding(QComboBox* combo, TDataSource* source, std::string fieldName)
    : TFieldBinding(source, std::move(fieldName)), combo_(combo) {
    Attach(combo);
}

void TComboBoxBinding::Connect() {
    connections_.push_back(QObject::connect(combo_, &QComboBox::activated, [this] {
        UserChanged();
        Commit();
    }));
    if (QLineEdit* line = combo_->lineEdit()) {
        connections_.push_back(QObject::connect(line, &QLineEdit::textEdited, [this] { UserChanged(); }));
        connections_.push_back(QObject::connect(line, &QLineEdit::editingFinished, [this] { Commit(); }));
    }
}

void TComboBoxBinding::Show(TField* field) {
    QString text = field != nullptr ? Cp1252ToQString(field->Text()) : QString();
    int index = combo_->findText(text);
    if (combo_->isEditable())
        combo_->setEditText(text);
    else
        combo_->setCurrentIndex(index);
}

void TComboBoxBinding::Store(TField* field) {
    field->SetText(QStringToCp1252(combo_->currentText()));
}

void TComboBoxBinding::SetWidgetReadOnly(bool readOnly) { combo_->setEnabled(!readOnly); }
