// The record picker's window: widgets only, the logic in TSelectList.
#include "app/records/picker/select_list_window.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "app/records/picker/select_list.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/data_source.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/qt_text.h"

// Builds the dialog's widgets once and passes what the user does in them to TSelectList, which
// owns the decisions. Each call then runs Prepare, the modal loop and Finish in that order:
// Prepare refills the widgets and starts the timer, and Finish undoes both attachments before the
// logic finishes. The table reaches the grid and the navigator through Source_, which stays bound
// to it while they are attached and detached. Filling_ tells the combo box handlers that a change
// comes from Prepare and not from the user.
TFormSelectList::TFormSelectList(TSelectList& Logic, QWidget* Parent)
    : QDialog(Parent), Logic_(Logic), Source_(std::make_unique<TDataSource>()) {
    setObjectName(QStringLiteral("FormSelectList"));
    Source_->SetDataSet(&Logic_.Table());

    LabelFilter = new QLabel(this);
    EditFilter = new QLineEdit(this);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    // Mouse events on the edit go to the edit itself, so the dialog sees a double click there only
    // through this filter.
    EditFilter->installEventFilter(this);
    LabelField = new QLabel(this);
    EditField = new QComboBox(this);
    EditField->setObjectName(QStringLiteral("EditField"));
    LabelIndex = new QLabel(this);
    EditIndex = new QComboBox(this);
    EditIndex->setObjectName(QStringLiteral("EditIndex"));

    DBGridSelect = new TDBGrid(this);
    DBGridSelect->setObjectName(QStringLiteral("DBGridSelect"));
    Model_ = &DBGridSelect->Model();
    Model_->ReadOnly = true;
    DBGridSelect->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridSelect->verticalHeader()->hide();

    Navigator = new TDBNavigator(this);
    for (TNavigateBtn Button : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel})
        Navigator->SetButtonVisible(Button, false);
    BtOk = new QPushButton(this);
    BtOk->setDefault(true);
    BtNein = new QPushButton(this);

    auto* Filters = new QHBoxLayout;
    Filters->addWidget(LabelFilter);
    Filters->addWidget(EditFilter, 1);
    Filters->addWidget(LabelField);
    Filters->addWidget(EditField);
    auto* Bottom = new QHBoxLayout;
    Bottom->addWidget(Navigator);
    Bottom->addWidget(LabelIndex);
    Bottom->addWidget(EditIndex, 1);
    Bottom->addWidget(BtOk);
    Bottom->addWidget(BtNein);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Filters);
    Layout->addWidget(DBGridSelect, 1);
    Layout->addLayout(Bottom);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Logic_.Timer1Timer(); });
    // textEdited reports the user's edits; textChanged would also report the clear() in Prepare
    // and call the logic while the window is being filled.
    connect(EditFilter, &QLineEdit::textEdited, this,
            [this](const QString& Text) { Logic_.EditFilterChange(QStringToCp1252(Text)); });
    connect(EditField, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (!Filling_) Logic_.EditFieldChange(Index);
    });
    connect(EditIndex, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (!Filling_) Logic_.EditIndexChange(Index);
    });
    connect(DBGridSelect, &QTableView::doubleClicked, this, [this] { BtOkClick(); });
    connect(BtOk, &QPushButton::clicked, this, [this] { BtOkClick(); });
    connect(BtNein, &QPushButton::clicked, this, [this] { reject(); });
}

TFormSelectList::~TFormSelectList() {
    // Source_ is a member and dies before QWidget's destructor deletes the grid, so the model must
    // let go of it first.
    Model_->SetDataSource(nullptr);
}

bool TFormSelectList::Prepare(const std::string& DatabaseName, const std::string& TableName,
                              const std::string& IndexFieldNames,
                              const std::vector<std::string>& Titles,
                              const std::vector<int32_t>& Widths,
                              const std::vector<std::string>& FieldNames, const std::string& Caption) {
    // The grid is detached while the logic sets up the table for the new call, and attached again
    // only once its columns are set. If the logic refuses, it stays detached and the timer is not
    // started.
    Model_->SetDataSource(nullptr);
    if (!Logic_.Prepare(DatabaseName, TableName, IndexFieldNames, Titles, Widths, FieldNames, Caption))
        return false;
    // clear(), the first addItem() and setCurrentIndex() can each emit currentIndexChanged.
    // Without the flag they would reach the logic as choices of the user, before its own index is
    // read below.
    Filling_ = true;
    LabelFilter->setText(Cp1252ToQString(Logic_.Text("LabelFilter")));
    LabelField->setText(Cp1252ToQString(Logic_.Text("LabelField")));
    LabelIndex->setText(Cp1252ToQString(Logic_.Text("LabelIndex")));
    BtOk->setText(Cp1252ToQString(Logic_.Text("BtOk")));
    BtNein->setText(Cp1252ToQString(Logic_.Text("BtNein")));
    EditFilter->clear();
    EditField->clear();
    for (const std::string& Entry : Logic_.FieldChoice()) EditField->addItem(Cp1252ToQString(Entry));
    EditField->setCurrentIndex(Logic_.FieldIndex());
    EditIndex->clear();
    for (const std::string& Entry : Logic_.IndexChoice()) EditIndex->addItem(Cp1252ToQString(Entry));
    EditIndex->setCurrentIndex(Logic_.IndexIndex());
    Filling_ = false;

    std::vector<TDataSetModel::TColumn> Columns;
    for (const TSelectListColumn& Column : Logic_.Columns())
        Columns.push_back({Column.FieldName, Column.Title});
    Model_->SetColumns(std::move(Columns));
    Model_->SetDataSource(Source_.get());
    Navigator->SetDataSource(Source_.get());
    // Columns of fields the table lacks are not shown; widths follow the
    // field, found as the table finds it (a caller may write "aName" for
    // the field AName).
    std::vector<int> SectionWidths;
    // Sections cannot be matched to the caller's columns by position: with columns A, B, C and no
    // field B in the table, section 1 is C and must get C's width. If two columns name the same
    // field, the first one's width serves both.
    for (int Section = 0; Section < Model_->columnCount(); ++Section) {
        const TField* Field = Model_->FieldAt(Section);
        int Width = kSelectDefaultColumnWidth;
        // The null test keeps a section without a field at the default width; otherwise it would
        // match an entry for which FindField returns null.
        for (const TSelectListColumn& Column : Logic_.Columns())
            if (Field != nullptr && Logic_.Table().FindField(Column.FieldName) == Field) {
                Width = Column.Width;
                break;
            }
        SectionWidths.push_back(Width);
    }
    DBGridSelect->SetColumnWidths(std::move(SectionWidths));
    setWindowTitle(Cp1252ToQString(Logic_.Caption()));
    // The width comes from the logic on each call, but a height of 300 or more is kept from the
    // last showing: 650 stays 650, while 250 becomes 400.
    resize(Logic_.Width(), height() < 300 ? 400 : height());
    setMinimumWidth(0);
    // A window shown again keeps the widget that had the focus when it
    // closed (the grid, a button); every call starts at the filter text.
    EditFilter->setFocus();
    Timer1->start();
    return true;
}

bool TFormSelectList::Finish() {
    // The timer stops first so that no tick reaches the logic while the window is being taken off
    // the table.
    Timer1->stop();
    Navigator->SetDataSource(nullptr);
    Model_->SetDataSource(nullptr);
    return Logic_.Finish();
}

void TFormSelectList::BtOkClick() {
    // The window stays open when the logic does not accept the row.
    if (Logic_.BtOkClick()) accept();
}

void TFormSelectList::keyPressEvent(QKeyEvent* Event) {
    const QString Text = Event->text();
    if (Text.size() == 1 && !EditFilter->hasFocus()) {
        const QChar C = Text.at(0);
        // Enter and Esc carry control characters, which fail this test and go on to QDialog, as do
        // letters outside ASCII such as umlauts.
        const bool AsciiLetterOrDigit = C.unicode() < 128 && C.isLetterOrNumber();
        if (AsciiLetterOrDigit) {
            EditFilter->setFocus();
            EditFilter->insert(Text);
            // The whole text is passed, not just the new character, because insert() works at the
            // cursor and replaces a selection.
            Logic_.EditFilterChange(QStringToCp1252(EditFilter->text()));
            return;
        }
    }
    QDialog::keyPressEvent(Event);  // Esc rejects
}

bool TFormSelectList::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == EditFilter && Event->type() == QEvent::MouseButtonDblClick) {
        EditFilter->clear();
        // The clear() above does not emit textEdited, so the logic is told here. Returning true
        // keeps the edit from handling the double click itself.
        Logic_.EditFilterDblClick();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

bool ShowSelectList(const std::string& DatabaseName, const std::string& TableName,
                    const std::string& IndexFieldNames, const std::vector<std::string>& Titles,
                    const std::vector<int32_t>& Widths, const std::vector<std::string>& FieldNames,
                    const std::string& Caption, const std::string& LangCode, QWidget* Parent) {
    // One picker for the program, but it belongs to the window that opened
    // it last: a window that closes takes its children with it, and a
    // picker kept past its first opener's end was a dangling window.
    static QPointer<TFormSelectList> Form;
    // QPointer turns null when the old parent deletes the picker, and a new one is then made. On a
    // change of parent the window flags are passed along, since setParent without them would turn
    // the dialog into an embedded child widget.
    if (Form.isNull())
        Form = new TFormSelectList(SelectList(), Parent);
    else if (Form->parentWidget() != Parent)
        Form->setParent(Parent, Form->windowFlags());
    SelectList().LangCode = LangCode;
    if (!Form->Prepare(DatabaseName, TableName, IndexFieldNames, Titles, Widths, FieldNames, Caption))
        return false;
    Form->exec();
    // The answer comes from the logic and not from exec()'s result; Finish also has to run after a
    // cancel, to stop the timer and detach the widgets.
    return Form->Finish();
}
