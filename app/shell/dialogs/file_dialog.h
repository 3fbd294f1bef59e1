// TformFiledialog ("Files"): the one window that edits the Vostral.ini paths.
//
// ShowFilesDialog opens a fresh dialog on the global object's paths; OK
// stores the four edits and saves them, Cancel changes nothing.
#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class TGlb;

class TformFiledialog : public QDialog {
    Q_OBJECT
public:
    explicit TformFiledialog(QWidget* Parent = nullptr);

    // Enables the edits by user level and fills them from Glb's paths.
    void Prepare(const TGlb& Glb);
    // What OK does: the edits back into Glb's paths, then SaveSettings.
    void Accept(TGlb& Glb);

    QLineEdit* editHexfile;
    QLineEdit* edithexfile_ram;
    QGroupBox* GbText;
    QLineEdit* Edittextdbfile;
    QLineEdit* EditHfile;
    QPushButton* BtOk;
    QPushButton* BtCancel;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};

void ShowFilesDialog();
