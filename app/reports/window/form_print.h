// The output window "Ausgabe": the tool bar over a scrolling preview of one
// page, over the logic of print_output.h. It lives for the whole run, is
// not an MDI child and is centred on the screen; its texts are German only.
#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "app/reports/window/print_output.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QPrinter;
class QToolButton;

// Readies the printer the setup dialog opens on: the report's title as the
// document's name and the PDF proposed for the report as the file it
// offers, with the printer itself left as chosen.
void PrepareSetupDialogPrinter(QPrinter& Printer, const TPrintOutput& Output);

// The preview canvas: draws the image it was last given.
class TPreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewBox(QWidget* Parent);
    void SetImage(const QImage& Image);
    const QImage& Image() const { return Image_; }
    int PaintCount() const { return PaintCount_; }

    std::function<void(QPoint)> OnLeftClick;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    QImage Image_;
    int PaintCount_ = 0;
};

class TFormPrint : public QWidget, public TPrintOutputView {
    Q_OBJECT
public:
    explicit TFormPrint(QWidget* Parent = nullptr);
    ~TFormPrint() override;

    TPrintOutput& Output() { return Output_; }

    // TPrintOutputView
    bool IsShown() const override { return isVisible(); }
    void ShowWindow() override;
    void ControlsChanged() override;
    void PreviewChanged() override;
    void ProcessEvents() override;
    void BringToFront() override;

    // Handlers that need a dialog; the rest are wired straight to the logic.
    void EditSeiteClick();
    void ButtonSetupClick();
    void BtSaveClick();
    void BtLoadClick();
    void Image1MouseDown(QPoint Point);
    // Lays the preview out for the page size and zoom (TFormPrint.LayoutPreview).
    void LayoutPreview();

    QFrame* Paneltop;
    QToolButton* Btclose;
    QToolButton* ButtonSeitezur;
    QLineEdit* EditSeite;
    QToolButton* ButtonSeiteVor;
    QToolButton* BtZoom60;
    QToolButton* btZoom80;
    QToolButton* btZoom100;
    QToolButton* btzoom120;
    QToolButton* BtPortrait;
    QToolButton* BtLandscape;
    QToolButton* ButtonPrint;
    QToolButton* BtDruckAlle;
    QToolButton* BtAbbruch;
    QToolButton* BtSetup;
    QLabel* LabelKopien;
    QSpinBox* EditKopien;
    QToolButton* BtSave;
    QToolButton* BtLoad;
    QToolButton* BtEmail;
    QScrollArea* ScrollBox;
    TPreviewBox* Image1;

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Joins the modal windows while Owner runs, leaving them when it
    // finishes or goes; see ShowWindow.
    void JoinModalWindow(QWidget* Owner);
    void LeaveModalWindow();
    void DropModalLinks();
    void SetModalWindow(bool Modal);
    void Print(bool AllPages);

    TPrintOutput Output_;
    QButtonGroup* ZoomGroup_;
    QButtonGroup* OrientationGroup_;
    QWidget* Sheet_;
    bool WaitCursor_ = false;
    // The links to the modal window joined, dropped when it is left.
    std::vector<QMetaObject::Connection> ModalLinks_;
};
