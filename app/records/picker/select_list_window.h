// TFormSelectList: the record picker's window, a thin modal layer over
// TSelectList. The grid shows the picker's table with the caller's columns;
// the edits, choices, buttons and the 100 ms timer forward to the logic.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDBGrid;
class QTimer;
class TDBNavigator;
class TDataSetModel;
class TDataSource;
class TSelectList;

class TFormSelectList : public QDialog {
public:
    explicit TFormSelectList(TSelectList& Logic, QWidget* Parent = nullptr);
    ~TFormSelectList() override;

    // Steps before showing: the logic's Prepare, then the widgets built from
    // it. False when the logic refused the call.
    bool Prepare(const std::string& DatabaseName, const std::string& TableName,
                 const std::string& IndexFieldNames, const std::vector<std::string>& Titles,
                 const std::vector<int32_t>& Widths, const std::vector<std::string>& FieldNames,
                 const std::string& Caption);
    // Steps after the window closed; whether a row was confirmed.
    bool Finish();

    void BtOkClick();

    QLineEdit* EditFilter;
    QComboBox* EditField;
    QComboBox* EditIndex;
    QLabel *LabelFilter, *LabelField, *LabelIndex;
    TDBGrid* DBGridSelect;
    TDBNavigator* Navigator;
    QPushButton *BtOk, *BtNein;
    QTimer* Timer1;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TSelectList& Logic_;
    std::unique_ptr<TDataSource> Source_;
    TDataSetModel* Model_;
    bool Filling_ = false;
};

// Shows the program's one picker modally; true when a row was chosen, its
// fields then in LookupResult.
bool ShowSelectList(const std::string& DatabaseName, const std::string& TableName,
                    const std::string& IndexFieldNames, const std::vector<std::string>& Titles,
                    const std::vector<int32_t>& Widths, const std::vector<std::string>& FieldNames,
                    const std::string& Caption, const std::string& LangCode, QWidget* Parent = nullptr);
