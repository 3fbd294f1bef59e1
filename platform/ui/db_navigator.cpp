// TDBNavigator: buttons that move through a dataset and edit it.
#include "platform/ui/db_navigator.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"

// Joins ten tool buttons to one dataset in both directions. A click runs BtnClick, which calls the
// dataset's matching method; the nested link hears of changes in the dataset and runs
// UpdateButtons, which works out the enabled states afresh from the dataset. No dataset state is
// kept here between calls, so UpdateButtons may run at any time and as often as needed. A button's
// enum value is also its index into the table of looks and the button array, so the three must
// keep one order.
class TDBNavigator::Link : public TDataLink {
public:
    explicit Link(TDBNavigator& Navigator) : navigator_(Navigator) {}

protected:
    void ActiveChanged() override { navigator_.UpdateButtons(); }
    void EditingChanged() override { navigator_.UpdateButtons(); }
    void DataSetChanged() override { navigator_.UpdateButtons(); }
    void DataSetScrolled(int) override { navigator_.UpdateButtons(); }

private:
    TDBNavigator& navigator_;
};

namespace {
struct ButtonLook {
    const char* name;
    const char* text;
    const char* hint;
};
const ButtonLook kLooks[] = {
    {"nbFirst", "|<", "First record"},  {"nbPrior", "<", "Prior record"},
    {"nbNext", ">", "Next record"},     {"nbLast", ">|", "Last record"},
    {"nbInsert", "+", "Insert record"}, {"nbDelete", "-", "Delete record"},
    {"nbEdit", "^", "Edit record"},     {"nbPost", "\u2713", "Post edit"},
    {"nbCancel", "x", "Cancel edit"},   {"nbRefresh", "\u21bb", "Refresh data"},
};
}  // namespace

TDBNavigator::TDBNavigator(QWidget* Parent)
    : QWidget(Parent), link_(std::make_unique<Link>(*this)) {
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    for (int I = 0; I < static_cast<int>(buttons_.size()); ++I) {
        auto* Button = new QToolButton(this);
        Button->setObjectName(QString::fromLatin1(kLooks[I].name));
        // The captions hold signs outside Latin-1, such as the check mark of nbPost, so they are
        // read as UTF-8.
        Button->setText(QString::fromUtf8(kLooks[I].text));
        Button->setToolTip(QString::fromLatin1(kLooks[I].hint));
        Button->setAutoRaise(false);
        auto Which = static_cast<TNavigateBtn>(I);
        connect(Button, &QToolButton::clicked, this, [this, Which] { BtnClick(Which); });
        Layout->addWidget(Button);
        buttons_[static_cast<std::size_t>(I)] = Button;
    }
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
    // Detached while the navigator is still whole: a notice sent by the detaching runs
    // UpdateButtons, which needs link_ and the buttons.
    link_->SetDataSource(nullptr);
}

void TDBNavigator::SetDataSource(TDataSource* Source) {
    link_->SetDataSource(Source);
    UpdateButtons();
}

TDataSource* TDBNavigator::DataSource() const {
    return link_->DataSource();
}

void TDBNavigator::SetButtonVisible(TNavigateBtn Button, bool Visible) {
    buttons_[Button]->setVisible(Visible);
}

void TDBNavigator::UpdateButtons() {
    TDataSet* Ds = link_->DataSet();
    bool active = link_->Active() && Ds != nullptr;
    bool editing = active && link_->Editing();
    bool Browsing = active && Ds->State() == dsBrowse;
    bool canModify = false;
    // UpdateButtons also runs inside the dataset's notifications, so a failing CanModify must not
    // throw through them.
    try {
        canModify = active && !link_->ReadOnly && Ds->CanModify();
    } catch (...) {
        // The editing buttons stay off; a button state has nowhere to
        // report to, and the next step on the data set meets the failure.
    }
    // With no active dataset Ds may be null; the test of active comes first so that Ds is not
    // touched then.
    bool Empty = !active || Ds->IsEmpty();
    bool AtStart = !active || Ds->Bof();
    bool AtEnd = !active || Ds->Eof();
    buttons_[nbFirst]->setEnabled(active && !AtStart);
    buttons_[nbPrior]->setEnabled(active && !AtStart);
    buttons_[nbNext]->setEnabled(active && !AtEnd);
    buttons_[nbLast]->setEnabled(active && !AtEnd);
    buttons_[nbInsert]->setEnabled(canModify);
    buttons_[nbDelete]->setEnabled(canModify && !Empty);
    // Edit needs browse state, so it goes off once an edit or insert has begun, while insert and
    // delete stay on.
    buttons_[nbEdit]->setEnabled(canModify && Browsing && !Empty);
    buttons_[nbPost]->setEnabled(canModify && editing);
    buttons_[nbCancel]->setEnabled(canModify && editing);
    buttons_[nbRefresh]->setEnabled(active);
}

void TDBNavigator::BtnClick(TNavigateBtn Button) {
    TDataSet* Ds = link_->DataSet();
    // Checked here as well as through the disabled buttons, because BtnClick is public and can be
    // called without a click.
    if (!link_->Active() || Ds == nullptr) return;
    try {
        switch (Button) {
            case nbFirst:
                Ds->First();
                break;
            case nbPrior:
                Ds->Prior();
                break;
            case nbNext:
                Ds->Next();
                break;
            case nbLast:
                Ds->Last();
                break;
            case nbInsert:
                Ds->Insert();
                break;
            case nbDelete:
                if (!OnConfirmDelete || OnConfirmDelete()) Ds->Delete();
                break;
            case nbEdit:
                Ds->Edit();
                break;
            case nbPost:
                Ds->Post();
                break;
            case nbCancel:
                Ds->Cancel();
                break;
            case nbRefresh:
                Ds->Refresh();
                break;
        }
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    // Runs after a failure too: a refused post leaves the dataset editing, and the buttons must
    // show that.
    UpdateButtons();
}
