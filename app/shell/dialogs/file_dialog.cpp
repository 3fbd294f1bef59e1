// The file-path dialog.
#include "app/shell/dialogs/file_dialog.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/dialogs/file_filter.h"
#include "app/shell/global/glb.h"
#include "app/shell/lang/language_service.h"
#include "platform/ui/qt_text.h"

namespace {

// Edits four file paths held by the global object. ShowFilesDialog builds the dialog, applies the
// language, lets Prepare fill and enable the edits, and runs it modally; only a result of 1 leads
// to Accept, which copies the edits back and saves. The paths are CP1252 strings in TGlb and
// QStrings in the widgets, so they are converted on the way in and out.
constexpr int kTypedPathLimit = 255;

// The limit is for typing; a longer path from Vostral.ini or the browse
// dialog is shown whole, so that OK does not store it cut short.
void SetPathText(QLineEdit* Edit, const QString& Path) {
    // The limit is raised before the text is set, because QLineEdit cuts a text to its current
    // maximum. A path of 300 characters gives a limit of 300, one of 10 gives 255.
    Edit->setMaxLength(std::max<int>(kTypedPathLimit, static_cast<int>(Path.size())));
    Edit->setText(Path);
}

const QString kHexFilter = QStringLiteral("Hexfiles (*.s24)|*.s24|All files (*.*)|*.*");
const QString kVdbFilter = QStringLiteral("VDB Database (*.vdb)|*.vdb|All files (*.*)|*.*");
const QString kHeaderFilter = QStringLiteral("C-Header-File *.h|*.h|All files (*.*)|*.*");

// A label over a file-name edit with its browse button. The edit's filter is
// a component under the edit's own name, so its language text finds it.
QLineEdit* AddFileEdit(QWidget* parent, QVBoxLayout* Column, const char* Name,
                       const char* LabelName, const QString& Caption, const QString& Filter) {
    auto* Label = new QLabel(Caption, parent);
    Label->setObjectName(QString::fromLatin1(LabelName));
    Column->addWidget(Label);
    auto* Row = new QHBoxLayout();
    auto* Edit = new QLineEdit(parent);
    Edit->setObjectName(QString::fromLatin1(Name));
    Edit->setMaxLength(kTypedPathLimit);
    auto* FileFilter = new TFileFilter(Edit->objectName(), Filter, Edit);
    auto* Browse = new QToolButton(parent);
    // The name is derived from the edit's, which is how Prepare finds "EditHfileBrowse" without a
    // member for it.
    Browse->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Browse"));
    Browse->setText(QStringLiteral("..."));
    // The name filters are asked for at each click, so a filter changed after construction is
    // used. With parent as the context object, the connection ends when parent is destroyed.
    QObject::connect(Browse, &QToolButton::clicked, parent, [parent, Edit, FileFilter] {
        const QString Chosen = QFileDialog::getOpenFileName(
            parent, QString(), Edit->text(), FileFilter->NameFilters().join(QStringLiteral(";;")));
        // Cancelling the file chooser gives an empty string, and the edit keeps its path.
        if (!Chosen.isEmpty()) SetPathText(Edit, Chosen);
    });
    Row->addWidget(Edit);
    Row->addWidget(Browse);
    Column->addLayout(Row);
    return Edit;
}

}  // namespace

TformFiledialog::TformFiledialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("formFiledialog"));
    setWindowTitle(QStringLiteral("Files"));
    setFixedSize(594, 310);
    // Selecting by object name keeps the background off child dialogs such as the file chooser, so
    // this name must match the one set above.
    setStyleSheet(QStringLiteral("QDialog#formFiledialog { background: #D1D1D1; }"));

    auto* Column = new QVBoxLayout(this);
    editHexfile =
        AddFileEdit(this, Column, "editHexfile", "Label1",
                    QStringLiteral("Hexfile with QL730 Firmware (standard QL730.s24)"), kHexFilter);
    edithexfile_ram =
        AddFileEdit(this, Column, "edithexfile_ram", "Label2",
                    QStringLiteral("Hexfile for Upload (standard LDR512.s24)"), kHexFilter);

    GbText = new QGroupBox(QStringLiteral("For text edit"), this);
    GbText->setObjectName(QStringLiteral("GbText"));
    auto* Group = new QVBoxLayout(GbText);
    // GbText is the parent of both edits and their browse buttons, so disabling the group disables
    // them all.
    Edittextdbfile =
        AddFileEdit(GbText, Group, "Edittextdbfile", "Label3",
                    QStringLiteral("Text database (Standard QL730TEXT.VDB)"), kVdbFilter);
    EditHfile = AddFileEdit(GbText, Group, "EditHfile", "Label4",
                            QStringLiteral("Text H-File (Standard QL730Text.h)"), kHeaderFilter);
    Column->addWidget(GbText);
    Column->addStretch();

    auto* Buttons = new QHBoxLayout();
    Buttons->addStretch();
    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    // The buttons end the dialog with 1 and 2, while Escape or closing the window gives QDialog's
    // 0. ShowFilesDialog tests for 1, so the other two both count as cancel.
    connect(BtOk, &QPushButton::clicked, this, [this] { done(1); });
    BtCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    connect(BtCancel, &QPushButton::clicked, this, [this] { done(2); });
    Buttons->addWidget(BtOk);
    Buttons->addWidget(BtCancel);
    Column->addLayout(Buttons);
}

// Runs before the dialog is shown. Level 0 leaves only the two hexfile edits usable, levels 1 and
// 2 add the text database, and level 3 adds the header file.
void TformFiledialog::Prepare(const TGlb& Glb) {
    GbText->setEnabled(Glb.UserLevel > 0);
    EditHfile->setEnabled(Glb.UserLevel >= 3);
    // Its browse button goes with it: a file chosen there would land in a
    // field the level does not let the user change.
    if (auto* Browse = findChild<QToolButton*>(QStringLiteral("EditHfileBrowse")))
        Browse->setEnabled(EditHfile->isEnabled());
    SetPathText(editHexfile, Cp1252ToQString(Glb.HexFilePath));
    // The tooltip lets a path wider than its edit be read whole.
    editHexfile->setToolTip(editHexfile->text());
    SetPathText(edithexfile_ram, Cp1252ToQString(Glb.HexFileRamPath));
    edithexfile_ram->setToolTip(edithexfile_ram->text());
    SetPathText(EditHfile, Cp1252ToQString(Glb.HeaderFilePath));
    SetPathText(Edittextdbfile, Cp1252ToQString(Glb.TextDbFilePath));
}

// Disabled edits are copied back as well; the user could not change them, so they still hold what
// Prepare put there.
void TformFiledialog::Accept(TGlb& Glb) {
    Glb.HexFilePath = QStringToCp1252(editHexfile->text());
    Glb.HexFileRamPath = QStringToCp1252(edithexfile_ram->text());
    Glb.HeaderFilePath = QStringToCp1252(EditHfile->text());
    Glb.TextDbFilePath = QStringToCp1252(Edittextdbfile->text());
    Glb.SaveSettings();
}

// Runs after the base class so that the focus given on showing is taken away again and no path
// edit starts out active. focusWidget may be null.
void TformFiledialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (QWidget* Focused = focusWidget()) Focused->clearFocus();
}

// Alt+F11 opens the editor for this window's texts and goes no further. The modifiers must match
// exactly, so Ctrl+Alt+F11 goes to QDialog like the other keys, among them Enter and Escape.
void TformFiledialog::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F11 && Event->modifiers() == Qt::AltModifier) {
        EditWindowTexts(this);
        return;
    }
    QDialog::keyPressEvent(Event);
}

void ShowFilesDialog() {
    // Without a global object there are no paths to edit, and Prepare needs a reference to one.
    if (!Glb) return;
    TformFiledialog dialog;
    ApplyLanguage(&dialog);
    dialog.Prepare(*Glb);
    if (dialog.exec() == 1) dialog.Accept(*Glb);
}
