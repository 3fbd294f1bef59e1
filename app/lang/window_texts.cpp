// Walking a window's components for the texts the language texts address.
#include "app/lang/window_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>

#include "app/base/dialogs/file_filter.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/qt_text.h"

namespace {

// Collects a window's translatable texts as entries of key, present text and setter. WindowTexts
// starts Walk, which goes down the tree of child objects and leaves out other windows;
// ComponentTexts adds the entries for each named object and passes grids to GridTexts. Nothing is
// changed while collecting: a text changes when a caller runs an entry's setter. The setters hold
// plain pointers to the components, so a list must be used while the window and its components
// live.
QString Key(const QString& Name, const char* Suffix) {
    return Name + QLatin1String(Suffix);
}

// A widget that is a window of its own, or the frame of other windows. A
// window's menus and file dialogs are windows to Qt but components of it.
bool OwnsItsTexts(const QObject& Object) {
    // Asked separately because an MDI area is usually an embedded widget, for which isWindow is
    // false.
    if (qobject_cast<const QMdiArea*>(&Object)) return true;
    // Objects that are not widgets, such as actions, give null here and count as components.
    const auto* Widget = qobject_cast<const QWidget*>(&Object);
    return Widget && Widget->isWindow() && !qobject_cast<const QMenu*>(Widget) &&
           !qobject_cast<const QFileDialog*>(Widget);
}

// The tab widget whose page this widget is, or null.
QTabWidget* TabOfPage(QWidget& Page) {
    // A QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. For a stack used on its own the second cast gives null.
    auto* Stack = qobject_cast<QStackedWidget*>(Page.parentWidget());
    return Stack ? qobject_cast<QTabWidget*>(Stack->parentWidget()) : nullptr;
}

// Adds one entry per column, numbered from 0 in the model's order. A grid without a model has no
// titles and adds nothing.
void GridTexts(QTableView& Grid, std::vector<TWindowText>& Texts) {
    QAbstractItemModel* Model = Grid.model();
    if (!Model) return;
    // A dataset's grid has its columns before the dataset opens, which is
    // when the window's texts are set.
    if (auto* Dataset = dynamic_cast<TDataSetModel*>(Model); Dataset && !Dataset->Columns().empty()) {
        for (std::size_t column = 0; column < Dataset->Columns().size(); ++column) {
            const TDataSetModel::TColumn& Wanted = Dataset->Columns()[column];
            Texts.push_back({GridTitleKey(Grid.objectName(), static_cast<int>(column)),
                             Cp1252ToQString(Wanted.Title.empty() ? Wanted.FieldName : Wanted.Title),
                             [Dataset, column](const QString& Text) {
                                 Dataset->SetColumnTitle(column, QStringToCp1252(Text));
                             }});
        }
        return;
    }
    // Other models, and a dataset model with no columns defined, are asked for the headers they
    // have now. A column added later has no entry until the texts are collected again.
    for (int column = 0; column < Model->columnCount(); ++column) {
        Texts.push_back({GridTitleKey(Grid.objectName(), column),
                         Model->headerData(column, Qt::Horizontal).toString(),
                         [Model, column](const QString& Text) {
                             Model->setHeaderData(column, Qt::Horizontal, Text);
                         }});
    }
}

// The tests follow one another without else because an object can be several things at once: a
// group box used as a tab page gives its own title and the tab's text, both under the same key.
void ComponentTexts(QObject& Object, std::vector<TWindowText>& Texts) {
    const QString Name = Object.objectName();
    if (auto* Grid = qobject_cast<QTableView*>(&Object)) GridTexts(*Grid, Texts);
    if (auto* Button = qobject_cast<QAbstractButton*>(&Object)) {
        Texts.push_back({Key(Name, kCaptionSuffix), Button->text(),
                         [Button](const QString& Text) { Button->setText(Text); }});
        // Check boxes and radio buttons show their caption only.
        if (!qobject_cast<QCheckBox*>(Button) && !qobject_cast<QRadioButton*>(Button)) {
            Texts.push_back({Key(Name, kHintSuffix), Button->toolTip(),
                             [Button](const QString& Text) { Button->setToolTip(Text); }});
        }
    }
    if (auto* Group = qobject_cast<QGroupBox*>(&Object)) {
        Texts.push_back({Key(Name, kCaptionSuffix), Group->title(),
                         [Group](const QString& Text) { Group->setTitle(Text); }});
    }
    if (auto* filter = qobject_cast<TFileFilter*>(&Object)) {
        Texts.push_back({Key(Name, kFilterSuffix), filter->Filter,
                         [filter](const QString& Text) { filter->Filter = Text; }});
    }
    if (auto* Dialog = qobject_cast<QFileDialog*>(&Object)) {
        // Qt holds a list of name filters while the records hold one string of pairs, so the text
        // is converted both when read and when set.
        Texts.push_back(
            {Key(Name, kFilterSuffix), FilterTextOf(Dialog->nameFilters()),
             [Dialog](const QString& Text) { Dialog->setNameFilters(NameFiltersOf(Text)); }});
    }
    if (auto* Page = qobject_cast<QWidget*>(&Object)) {
        if (QTabWidget* Tabs = TabOfPage(*Page)) {
            Texts.push_back({Key(Name, kCaptionSuffix), Tabs->tabText(Tabs->indexOf(Page)),
                             [Tabs, Page](const QString& Text) {
                                 // The index is looked up when the text is set, so the right tab
                                 // is found even if tabs were moved after collecting.
                                 Tabs->setTabText(Tabs->indexOf(Page), Text);
                             }});
        }
    }
    if (auto* Menu = qobject_cast<QMenu*>(&Object)) {
        Texts.push_back({Key(Name, kCaptionSuffix), Menu->title(),
                         [Menu](const QString& Text) { Menu->setTitle(Text); }});
    }
    // A separator line is never given a text.
    if (auto* Action = qobject_cast<QAction*>(&Object); Action && !Action->isSeparator()) {
        Texts.push_back({Key(Name, kCaptionSuffix), Action->text(),
                         [Action](const QString& Text) { Action->setText(Text); }});
    }
    if (auto* Label = qobject_cast<QLabel*>(&Object)) {
        Texts.push_back({Key(Name, kCaptionSuffix), Label->text(),
                         [Label](const QString& Text) { Label->setText(Text); }});
    }
}

void Walk(QObject& Parent, std::vector<TWindowText>& Texts) {
    for (QObject* Child : Parent.children()) {
        // Skips the whole subtree, so a dialog's button that shares a name with one of this
        // window's does not take its text.
        if (OwnsItsTexts(*Child)) continue;
        const QString Name = Child->objectName();
        // Qt names the inner parts of its widgets "qt_..."; they are not ours.
        if (!Name.isEmpty() && !Name.startsWith(QLatin1String("qt_"))) {
            // Remembers where this object's entries begin, since it may add none, one or several,
            // and then marks just those with their component.
            const size_t First = Texts.size();
            ComponentTexts(*Child, Texts);
            for (size_t I = First; I < Texts.size(); ++I) Texts[I].Component = Child;
        }
        // Goes on below unnamed and "qt_" objects too. A tab widget's pages hang under such an
        // inner part and would be missed otherwise.
        Walk(*Child, Texts);
    }
}

}  // namespace

QString WindowCaptionKey(const QWidget& Window) {
    return Key(Window.objectName(), kCaptionSuffix);
}

// The two digits are a minimum width: column 3 gives "03", column 12 gives "12", and column 100
// would take three.
QString GridTitleKey(const QString& GridName, int Column) {
    return GridName + QStringLiteral("%1").arg(Column, 2, 10, QLatin1Char('0')) +
           QLatin1String(kTitleSuffix);
}

// Walk begins with the children, so the window's own caption is not in the list; its key comes
// from WindowCaptionKey. A parent's entries stand before those of its children.
std::vector<TWindowText> WindowTexts(QWidget& Window) {
    std::vector<TWindowText> Texts;
    Walk(Window, Texts);
    return Texts;
}
