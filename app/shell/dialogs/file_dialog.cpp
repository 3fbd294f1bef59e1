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
#include "app/shell/glb/glb.h"
#include "app/shell/glb/language_service.h"
#include "platform/ui/qt_text.h"

namespace {

constexpr int kTypedPathLimit = 255;

// The limit is for typing; a longer path from Vostral.ini or the browse
// dialog is shown whole, so that OK does not store it cut short.
void SetPathText(QLineEdit* edit, const QString& path) {
    edit->setMaxLength(std::max<int>(kTypedPathLimit, static_cast<int>(path.size())));
    edit->setText(path);
}

const QString kHexFilter = QStringLiteral("Hexfiles (*.s24)|*.s24|All files (*.*)|*.*");
const QString kVdbFilter = QStringLiteral("VDB Database (*.vdb)|*.vdb|All files (*.*)|*.*");
const QString kHeaderFilter = QStringLiteral("C-Header-File *.h|*.h|All files (*.*)|*.*");

// A label over a file-name edit with its browse button. The edit's filter is
// a component under the edit's own name, so its language text finds it.
QLineEdit* AddFileEdit(QWidget* parent, QVBoxLayout* column, const char* name,
                       const char* labelName, const QString& caption, const QString& filter) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(labelName));
    column->addWidget(label);
    auto* row = new QHBoxLayout();
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(kTypedPathLimit);
    auto* fileFilter = new TFileFilter(edit->objectName(), filter, edit);
    auto* browse = new QToolButton(parent);
    browse->setObjectName(QString::fromLatin1(name) + QStringLiteral("Browse"));
    browse->setText(QStringLiteral("..."));
    QObject::connect(browse, &QToolButton::clicked, parent, [parent, edit, fileFilter] {
        const QString chosen = QFileDialog::getOpenFileName(
            parent, QString(), edit->text(), fileFilter->NameFilters().join(QStringLiteral(";;")));
        if (!chosen.isEmpty()) SetPathText(edit, chosen);
    });
    row->addWidget(edit);
    row->addWidget(browse);
    column->addLayout(row);
    return edit;
}

}  // namespace

TformFiledialog::TformFiledialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("formFiledialog"));
    setWindowTitle(QStringLiteral("Files"));
    setFixedSize(594, 310);
    setStyleSheet(QStringLiteral("QDialog#formFiledialog { background: #D1D1D1; }"));

    auto* column = new QVBoxLayout(this);
    editHexfile =
        AddFileEdit(this, column, "editHexfile", "Label1",
                    QStringLiteral("Hexfile with QL730 Firmware (standard QL730.s24)"), kHexFilter);
    edithexfile_ram =
        AddFileEdit(this, column, "edithexfile_ram", "Label2",
                    QStringLiteral("Hexfile for Upload (standard LDR512.s24)"), kHexFilter);

    GbText = new QGroupBox(QStringLiteral("For text edit"), this);
    GbText->setObjectName(QStringLiteral("GbText"));
    auto* group = new QVBoxLayout(GbText);
    Edittextdbfile =
        AddFileEdit(GbText, group, "Edittextdbfile", "Label3",
                    QStringLiteral("Text database (Standard QL730TEXT.VDB)"), kVdbFilter);
    EditHfile = AddFileEdit(GbText, group, "EditHfile", "Label4",
                            QStringLiteral("Text H-File (Standard QL730Text.h)"), kHeaderFilter);
    column->addWidget(GbText);
    column->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    connect(BtOk, &QPushButton::clicked, this, [this] { done(1); });
    BtCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    connect(BtCancel, &QPushButton::clicked, this, [this] { done(2); });
    buttons->addWidget(BtOk);
    buttons->addWidget(BtCancel);
    column->addLayout(buttons);
}

void TformFiledialog::Prepare(const TGlb& Glb) {
    GbText->setEnabled(Glb.UserLevel > 0);
    EditHfile->setEnabled(Glb.UserLevel >= 3);
    // Its browse button goes with it: a file chosen there would land in a
    // field the level does not let the user change.
    if (auto* browse = findChild<QToolButton*>(QStringLiteral("EditHfileBrowse")))
        browse->setEnabled(EditHfile->isEnabled());
    SetPathText(editHexfile, Cp1252ToQString(Glb.HexFilePath));
    editHexfile->setToolTip(editHexfile->text());
    SetPathText(edithexfile_ram, Cp1252ToQString(Glb.HexFileRamPath));
    edithexfile_ram->setToolTip(edithexfile_ram->text());
    SetPathText(EditHfile, Cp1252ToQString(Glb.HeaderFilePath));
    SetPathText(Edittextdbfile, Cp1252ToQString(Glb.TextDbFilePath));
}

void TformFiledialog::Accept(TGlb& Glb) {
    Glb.HexFilePath = QStringToCp1252(editHexfile->text());
    Glb.HexFileRamPath = QStringToCp1252(edithexfile_ram->text());
    Glb.HeaderFilePath = QStringToCp1252(EditHfile->text());
    Glb.TextDbFilePath = QStringToCp1252(Edittextdbfile->text());
    Glb.SaveSettings();
}

void TformFiledialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void TformFiledialog::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F11 && Event->modifiers() == Qt::AltModifier) {
        EditWindowTexts(this);
        return;
    }
    QDialog::keyPressEvent(Event);
}

void ShowFilesDialog() {
    if (!Glb) return;
    TformFiledialog dialog;
    ApplyLanguage(&dialog);
    dialog.Prepare(*Glb);
    if (dialog.exec() == 1) dialog.Accept(*Glb);
}
