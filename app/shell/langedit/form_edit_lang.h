// TFormEditLang: the language editor ("Program language Editor"), a thin
// modal window over TEditLang.
//
// Three pages without tabs: the tree of windows, record-definition files and
// report scripts; the texts of one window in all four languages; the texts
// of one file. It opens only above user level 1; up to level 3 only texts
// can be changed, no records added, collected or deleted.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/langedit/edit_lang.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDataSetModel;
class TDataSource;

struct TFormEditLangContext {
    // The language database's component; null when it is not there.
    std::function<TVDBDatabase*()> Database;
    std::function<int()> UserLevel;
    // Sets a window's texts from the table ("Apply to window").
    std::function<void(QWidget*)> ApplyWindowTexts;
    // The system's input query: false on cancel.
    std::function<bool(const std::string& Caption, const std::string& Prompt, std::string& Value)>
        InputQuery;
    TEditLangEnvironment Environment;
};

class TFormEditLang : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditLang(TFormEditLangContext Context, QWidget* Parent = nullptr);
    ~TFormEditLang() override;

    // The entry: above user level 1 builds the tree, shows Window's texts
    // when one is given, and shows the editor modally.
    void EditWindowTexts(QWidget* Window);
    // EditWindowTexts up to showing: false when it does not open (the level,
    // or the database cannot be opened, which is reported).
    bool Prepare(QWidget* Window);

    void FillTree();
    void TreeDblClick(QTreeWidgetItem* Item);
    void BtBACKClick();
    void BtNeuClick();
    void BtGetClick();
    void BtApplyClick();
    void BtClearClick();
    void BtDeleteClick();
    void BtSaveClick();
    void BtSBackClick();
    void BtSendClick();

    TEditLang* Logic() { return Logic_.get(); }
    QWidget* TargetWindow() const { return TargetWindow_; }

    QStackedWidget* Pages;
    QWidget* PageTree;
    QWidget* PageWindow;
    QWidget* PageFile;
    QTreeWidget* Tree;
    QPushButton* BtSend;
    QLabel* LabelWindow;
    QTableView* GridItems;
    QPushButton* BtBACK;
    QPushButton* BtNeu;
    QPushButton* BtGet;
    QPushButton* BtApply;
    QPushButton* BtClear;
    QPushButton* BtDelete;
    QToolButton* BtPost;
    QToolButton* BtCancel;
    QToolButton* BtFirst;
    QToolButton* BtLast;
    QLabel* LabelFile;
    QTableWidget* GridFile;
    QPushButton* BtSBack;
    QPushButton* BtSave;

    // Closing stores a text typed into the grid first; a store the engine
    // refuses keeps the editor open with its message.
    void done(int Result) override;

private:
    void ApplyUserLevel();
    void LoadFileGrid();
    void GridFileChanged(int Row, int Column);
    // Saves the file page after the question; false when the save failed.
    bool SaveTextFile();
    void PostPending();

    TFormEditLangContext Context_;
    std::unique_ptr<TEditLang> Logic_;
    TVDBDatabase* LogicDatabase_ = nullptr;
    std::unique_ptr<TDataSource> Source_;
    TDataSetModel* Model_ = nullptr;
    QPointer<QWidget> TargetWindow_;
    bool Filling_ = false;
};
