// What the configuration editors share: the services they get from the
// program, the transfer frame around their exchanges, the form-level key
// preview, the single instance in the main window's MDI area, and closing.
//
// The device layer lies below the application shell, so the shell hands the
// editors its services (the link, the message boxes, the language texts, the
// window placement) in a TDeviceWindowContext when it opens them. Tests hand
// in a link to the simulated instrument and recording boxes.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/dialogs/area_fit.h"
#include "app/base/table_file_window.h"
#include "app/base/text/lang_message.h"
#include "app/instrument/link/device_link.h"
#include "platform/datetime/datetime.h"
#include "platform/ui/qt_text.h"

struct TDeviceWindowContext {
    TDeviceLink* Link = nullptr;
    // The program's error and information boxes (CP1252 texts).
    std::function<void(const std::string& Message)> ShowErrorBox;
    std::function<void(const std::string& Message)> ShowInfoBox;
    // The interface language: applied when a window is created; the editor
    // of a window's texts (Alt+F11); one program text by key ("" = none).
    std::function<void(QWidget* Window)> ApplyLanguage;
    std::function<void(QWidget* Window)> EditWindowTexts;
    std::function<std::string(QWidget* Window, const std::string& Key)> LangText;
    // A message in the interface language; empty: its German text.
    TMessageLookup Message;
    std::function<int()> UserLevel;
    // The clock label's text for the instrument's stamp "20YYMMDDhhmmss";
    // empty: the stamp's digits as DD.MM.YYYY hh:mm:ss.
    std::function<std::string(const std::string& Stamp)> ClockText;
    // The PC's clock; empty: Now().
    std::function<TDateTime()> Now;
    // Per-user window placement, one group per window.
    std::function<void(QWidget& Window, const QString& Group)> RestorePlacement;
    std::function<void(const QWidget& Window, const QString& Group)> SavePlacement;
};

class QListWidget;
class QPushButton;

class TDeviceEditor : public QWidget, public TTableFileWindow {
    Q_OBJECT
public:
    TDeviceEditor(const TDeviceWindowContext& Context, const QString& Caption,
                  const QString& PlacementGroup, QWidget* Parent = nullptr);

    const TDeviceWindowContext& Context() const { return Context_; }
    // True while this window's own exchange runs.
    bool InTransfer() const { return InTransfer_; }
    // Closes the window (and its MDI frame), unless it refuses.
    void CloseWindow();
    // The window's size and place: its own size at first (DesignSize, when
    // the window was given one, or what its layout asks), then as the user
    // left it (kept per window); on its MDI frame when it has one.
    void RestorePlacement(QSize DesignSize = QSize());
    // The key handler the form-level preview calls for every key pressed in
    // the window; true when the key was used.
    virtual bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    // "Refresh" reads the window's table from the instrument, "QL730"
    // writes it there.
    virtual void ReadFromDevice() = 0;
    virtual void WriteToDevice() = 0;
    // The window holds a table that came whole from the instrument or a
    // table file; until then a write would send made-up values, so it is
    // refused and the write button is disabled.
    bool HasTable() const { return HasTable_; }
    void TableTaken();
    // The window's table is no longer one to write: it was reset to made-up
    // values, or a read did not end whole, so the window no longer knows
    // that it shows what the instrument holds. What it shows stays.
    void TableDropped();

    QPushButton* BtRefresh = nullptr;
    QPushButton* BtSend = nullptr;
    QPushButton* BtExit = nullptr;

protected:
    // The three command buttons side by side from (Left, Top), with the
    // hints of this window.
    void BuildCommandButtons(int Left, int Top, const char* RefreshHint, const char* SendHint);
    // A list box in the instrument's fixed-pitch font.
    QListWidget* MakeListBox(const char* Name, const char* Hint, const QRect& Geometry);
    TDeviceLink& Link() { return *Context_.Link; }
    // Starts this window's transfer: refused (false, nothing touched) while
    // any transfer or link wait runs. Otherwise disables the window, shows
    // the hourglass (when asked) and begins the link's transfer.
    bool BeginWindowTransfer(const std::string& Name, int32_t Steps, bool Hourglass = true);
    // Ends the link's transfer, restores the cursor and enables the window.
    void EndWindowTransfer();
    // Sends Command in this window's transfer; its reply is Link().Reply().
    // False when the exchange must stop: the link failed (and has said so:
    // a time-out or a port that does not open), or the command was refused
    // because another wait of the link runs (said at the transfer's end).
    bool Send(const std::string& Command);
    // A reply whose shape is not what the command answers: the exchange
    // fails as a time-out would, and its end says so once. Returns false.
    bool Garbled();
    // True when this transfer failed in a way the link did not report.
    bool FailedUnreported() const { return Unreported_; }
    // Ends a read's transfer; true when every reply came through whole.
    // One message per failed transfer: the link's own, or else the
    // information box of TransferErrorText. A failed read drops the
    // window's table (TableDropped).
    bool EndReadTransfer();
    // Ends a write's transfer, with one message when it failed, as a read;
    // the window keeps its table for another try.
    bool EndWriteTransfer();
    // Sends each step's commands, the gauge at the step's number; stops at
    // the first command that fails. False when one did.
    bool SendSteps(const std::vector<std::vector<std::string>>& Steps);
    // False, with a message, while the window has no table to write.
    bool MayWrite();
    void ErrorBox(const std::string& Message) const;
    void InfoBox(const std::string& Message) const;
    std::string LangText(const std::string& Key, const std::string& Default);
    // A message in the interface language, Values in its placeholders.
    std::string Message(const TLangMessage& Message,
                        const std::vector<std::string>& Values = {}) const;
    // What a transfer that failed where the link did not say so shows.
    virtual std::string TransferErrorText() const;
    // Who may open the language editor on this window (Alt+F11).
    virtual bool MayEditTexts() const { return true; }
    // Whether the window may close now; by default not during its own exchange.
    virtual bool CanClose() const { return !InTransfer_; }
    // Routes every key pressed in the window's controls to FormKeyDown first;
    // called once the controls exist.
    void InstallKeyPreview();

    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    QWidget& PlacedWidget();
    // Ends the transfer, saying once what failed; true when it came through.
    bool EndExchange();

    TDeviceWindowContext Context_;
    QString PlacementGroup_;
    bool InTransfer_ = false;
    bool Hourglass_ = false;
    bool Unreported_ = false;
    bool HasTable_ = false;
};

// Shows the one instance of an editor in Area (or as a window of its own
// without one), creating it and applying the language when it does not
// exist, and brings it to the front.
template <class TForm>
TForm* ShowSingleEditor(QPointer<TForm>& Instance, QMdiArea* Area,
                        const TDeviceWindowContext& Context) {
    if (!Instance) {
        Instance = new TForm(Context);
        Instance->setAttribute(Qt::WA_DeleteOnClose);
        const QSize Design = Instance->testAttribute(Qt::WA_Resized) ? Instance->size() : QSize();
        if (Area) {
            QMdiSubWindow* Frame = Area->addSubWindow(Instance);
            // A window of fixed size has nothing to show when maximised.
            if (Instance->minimumSize() == Instance->maximumSize())
                Frame->setWindowFlags(Frame->windowFlags() & ~Qt::WindowMaximizeButtonHint);
            if (!Area->windowIcon().isNull()) Frame->setWindowIcon(Area->windowIcon());
        }
        if (Context.ApplyLanguage) Context.ApplyLanguage(Instance);
        Instance->RestorePlacement(Design);
    }
    Instance->show();
    if (auto* Frame = qobject_cast<QMdiSubWindow*>(Instance->parentWidget())) {
        Frame->show();
        KeepInsideArea(Instance);
        if (Area) Area->setActiveSubWindow(Frame);
    } else {
        Instance->raise();
    }
    return Instance;
}
