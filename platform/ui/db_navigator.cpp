// TDBNavigator: buttons that move through a dataset and edit it.
#include "platform/ui/db_navigator.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"

class TDBNavigator::Link : public TDataLink {
public:
    explicit Link(TDBNavigator& navigator) : navigator_(navigator) {}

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

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent), link_(std::make_unique<Link>(*this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(kLooks[i].name));
        button->setText(QString::fromUtf8(kLooks[i].text));
        button->setToolTip(QString::fromLatin1(kLooks[i].hint));
        button->setAutoRaise(false);
        auto which = static_cast<TNavigateBtn>(i);
        connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
        layout->addWidget(button);
        buttons_[static_cast<std::size_t>(i)] = button;
    }
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
    link_->SetDataSource(nullptr);
}

void TDBNavigator::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    UpdateButtons();
}

TDataSource* TDBNavigator::DataSource() const {
    return link_->DataSource();
}

void TDBNavigator::SetButtonVisible(TNavigateBtn button, bool visible) {
    buttons_[button]->setVisible(visible);
}

void TDBNavigator::UpdateButtons() {
    TDataSet* ds = link_->DataSet();
    bool active = link_->Active() && ds != nullptr;
    bool editing = active && link_->Editing();
    bool browsing = active && ds->State() == dsBrowse;
    bool canModify = false;
    try {
        canModify = active && !link_->ReadOnly && ds->CanModify();
    } catch (...) {
    }
    bool empty = !active || ds->IsEmpty();
    bool atStart = !active || ds->Bof();
    bool atEnd = !active || ds->Eof();
    buttons_[nbFirst]->setEnabled(active && !atStart);
    buttons_[nbPrior]->setEnabled(active && !atStart);
    buttons_[nbNext]->setEnabled(active && !atEnd);
    buttons_[nbLast]->setEnabled(active && !atEnd);
    buttons_[nbInsert]->setEnabled(canModify);
    buttons_[nbDelete]->setEnabled(canModify && !empty);
    buttons_[nbEdit]->setEnabled(canModify && browsing && !empty);
    buttons_[nbPost]->setEnabled(canModify && editing);
    buttons_[nbCancel]->setEnabled(canModify && editing);
    buttons_[nbRefresh]->setEnabled(active);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    TDataSet* ds = link_->DataSet();
    if (!link_->Active() || ds == nullptr) return;
    try {
        switch (button) {
            case nbFirst:
                ds->First();
                break;
            case nbPrior:
                ds->Prior();
                break;
            case nbNext:
                ds->Next();
                break;
            case nbLast:
                ds->Last();
                break;
            case nbInsert:
                ds->Insert();
                break;
            case nbDelete:
                if (!OnConfirmDelete || OnConfirmDelete()) ds->Delete();
                break;
            case nbEdit:
                ds->Edit();
                break;
            case nbPost:
                ds->Post();
                break;
            case nbCancel:
                ds->Cancel();
                break;
            case nbRefresh:
                ds->Refresh();
                break;
        }
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    UpdateButtons();
}
