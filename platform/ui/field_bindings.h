// Bindings of one dataset field to one widget: the widget shows the field of
// the current record, and what the user types goes back into the field.
//
// A binding is a data link. When the user changes the widget it asks the
// data source to edit (AutoEdit); a dataset that cannot edit puts the field's
// value back. The widget's value reaches the field when the widget is left
// (or clicked, for check boxes and plain combo boxes), and in any case
// before the record is posted. Modified() tells whether the user changed the
// widget since it last showed the field. Text widgets take only characters
// the stored texts' code page holds (cp1252_input.h), line edits of number
// fields only what the field holds (number_input.h).
//
// Without a current record (an empty table, a search that found nothing)
// the widgets take no input unless the dataset is inserting: AutoEdit would
// turn the first keystroke into a new record of its own.
//
// A value the field refuses is reported as EFieldValueError naming the
// field by the caption the user sees: the text of the label whose buddy the
// widget is, or else the field's display name.
#pragma once

#include <QMetaObject>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/dataset/data_source.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

class TFieldBinding : public TDataLink {
public:
    TFieldBinding(TDataSource* Source, std::string fieldName);
    ~TFieldBinding() override;

    const std::string& FieldName() const { return fieldName_; }
    TField* Field() const;
    bool Modified() const { return modified_; }
    // A read-only binding shows the field and never edits it.
    void SetReadOnly(bool ReadOnly);
    // Writes the widget's pending value into the field now; a value the field
    // refuses goes to the application's error handler and stays pending.
    void Commit();
    // Shows the field's value again, dropping what the user typed.
    void Reset();
    // The name the user knows the field by (see above).
    std::string Caption() const;

protected:
    // Binds the widget's signals; called by the subclass constructor.
    void Attach(QWidget* Widget);
    virtual void Connect() = 0;
    virtual void Show(TField* field) = 0;  // null: no record
    virtual void Store(TField* field) = 0;
    virtual void SetWidgetReadOnly(bool ReadOnly) = 0;
    // The user changed the widget.
    void UserChanged();
    bool Loading() const { return loading_; }
    std::vector<QMetaObject::Connection> connections_;

    void ActiveChanged() override { Load(); }
    void EditingChanged() override { UpdateReadOnly(); }
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void Load();
    void UpdateReadOnly();
    // Whether a change of the widget may start an edit through AutoEdit.
    bool MayStartEdit() const;

    std::string fieldName_;
    TDataSource* source_;
    QWidget* widget_ = nullptr;
    bool modified_ = false;  // changed by the user since the widget last showed the field
    bool pending_ = false;   // changed and not yet written into the field
    bool loading_ = false;
    bool startingEdit_ = false;
};

// One binding class per widget type; field_bindings.cpp defines each type's
// four hooks and instantiates the five:
//   TLineEditBinding  the field's edit text
//   TMemoBinding      memo texts keep CR LF line ends in the field, the widget shows plain lines
//   TCheckBoxBinding  boolean fields directly; numbers as 1/0; texts as "True"/"False"
//   TDateEditBinding  a null date shows as the edit's minimum date with a blank special text
//   TComboBoxBinding  the field holds the item's text (editable combos: any text typed)
template <class TWidget>
class TWidgetBinding : public TFieldBinding {
public:
    TWidgetBinding(TWidget* Widget, TDataSource* Source, std::string fieldName);

protected:
    void Connect() override;
    void Show(TField* field) override;
    void Store(TField* field) override;
    void SetWidgetReadOnly(bool ReadOnly) override;

private:
    TWidget* widget_;
};

using TLineEditBinding = TWidgetBinding<QLineEdit>;
using TMemoBinding = TWidgetBinding<QPlainTextEdit>;
using TCheckBoxBinding = TWidgetBinding<QCheckBox>;
using TDateEditBinding = TWidgetBinding<QDateEdit>;
using TComboBoxBinding = TWidgetBinding<QComboBox>;
