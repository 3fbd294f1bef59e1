// TDBNavigator: the row of buttons that moves through a dataset and edits it
// (first, prior, next, last, insert, delete, edit, post, cancel, refresh).
//
// The buttons enable themselves from the dataset's state: nothing while it is
// closed, the moves away from the ends, the edit buttons as CanModify allows,
// post and cancel only while editing. Errors of the dataset go to the
// application's error handler; a click never lets an exception into Qt.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QToolButton;
class TDataSource;

enum TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};

class TDBNavigator : public QWidget {
public:
    explicit TDBNavigator(QWidget* Parent = nullptr);
    ~TDBNavigator() override;

    void SetDataSource(TDataSource* Source);
    TDataSource* DataSource() const;
    void SetButtonVisible(TNavigateBtn button, bool Visible);
    QToolButton* Button(TNavigateBtn button) const { return buttons_[button]; }
    // Performs what the button does (also what a click does).
    void BtnClick(TNavigateBtn button);
    // Asked before a delete; false keeps the record. Unset: no question.
    std::function<bool()> OnConfirmDelete;

private:
    class Link;
    void UpdateButtons();

    std::unique_ptr<Link> link_;
    std::array<QToolButton*, 10> buttons_{};
};
