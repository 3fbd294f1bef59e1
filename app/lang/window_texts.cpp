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

QString Key(const QString& name, const char* suffix) {
    return name + QLatin1String(suffix);
}

// A widget that is a window of its own, or the frame of other windows. A
// window's menus and file dialogs are windows to Qt but components of it.
bool OwnsItsTexts(const QObject& object) {
    if (qobject_cast<const QMdiArea*>(&object)) return true;
    const auto* widget = qobject_cast<const QWidget*>(&object);
    return widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget) &&
           !qobject_cast<const QFileDialog*>(widget);
}

// The tab widget whose page this widget is, or null.
QTabWidget* TabOfPage(QWidget& page) {
    auto* stack = qobject_cast<QStackedWidget*>(page.parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

void GridTexts(QTableView& grid, std::vector<TWindowText>& texts) {
    QAbstractItemModel* model = grid.model();
    if (!model) return;
    // A dataset's grid has its columns before the dataset opens, which is
    // when the window's texts are set.
    if (auto* dataset = dynamic_cast<TDataSetModel*>(model); dataset && !dataset->Columns().empty()) {
        for (std::size_t column = 0; column < dataset->Columns().size(); ++column) {
            const TDataSetModel::TColumn& wanted = dataset->Columns()[column];
            texts.push_back({GridTitleKey(grid.objectName(), static_cast<int>(column)),
                             Cp1252ToQString(wanted.Title.empty() ? wanted.FieldName : wanted.Title),
                             [dataset, column](const QString& text) {
                                 dataset->SetColumnTitle(column, QStringToCp1252(text));
                             }});
        }
        return;
    }
    for (int column = 0; column < model->columnCount(); ++column) {
        texts.push_back({GridTitleKey(grid.objectName(), column),
                         model->headerData(column, Qt::Horizontal).toString(),
                         [model, column](const QString& text) {
                             model->setHeaderData(column, Qt::Horizontal, text);
                         }});
    }
}

void ComponentTexts(QObject& object, std::vector<TWindowText>& texts) {
    const QString name = object.objectName();
    if (auto* grid = qobject_cast<QTableView*>(&object)) GridTexts(*grid, texts);
    if (auto* button = qobject_cast<QAbstractButton*>(&object)) {
        texts.push_back({Key(name, kCaptionSuffix), button->text(),
                         [button](const QString& text) { button->setText(text); }});
        // Check boxes and radio buttons show their caption only.
        if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button)) {
            texts.push_back({Key(name, kHintSuffix), button->toolTip(),
                             [button](const QString& text) { button->setToolTip(text); }});
        }
    }
    if (auto* group = qobject_cast<QGroupBox*>(&object)) {
        texts.push_back({Key(name, kCaptionSuffix), group->title(),
                         [group](const QString& text) { group->setTitle(text); }});
    }
    if (auto* filter = qobject_cast<TFileFilter*>(&object)) {
        texts.push_back({Key(name, kFilterSuffix), filter->Filter,
                         [filter](const QString& text) { filter->Filter = text; }});
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(&object)) {
        texts.push_back(
            {Key(name, kFilterSuffix), FilterTextOf(dialog->nameFilters()),
             [dialog](const QString& text) { dialog->setNameFilters(NameFiltersOf(text)); }});
    }
    if (auto* page = qobject_cast<QWidget*>(&object)) {
        if (QTabWidget* tabs = TabOfPage(*page)) {
            texts.push_back({Key(name, kCaptionSuffix), tabs->tabText(tabs->indexOf(page)),
                             [tabs, page](const QString& text) {
                                 tabs->setTabText(tabs->indexOf(page), text);
                             }});
        }
    }
    if (auto* menu = qobject_cast<QMenu*>(&object)) {
        texts.push_back({Key(name, kCaptionSuffix), menu->title(),
                         [menu](const QString& text) { menu->setTitle(text); }});
    }
    // A separator line is never given a text.
    if (auto* action = qobject_cast<QAction*>(&object); action && !action->isSeparator()) {
        texts.push_back({Key(name, kCaptionSuffix), action->text(),
                         [action](const QString& text) { action->setText(text); }});
    }
    if (auto* label = qobject_cast<QLabel*>(&object)) {
        texts.push_back({Key(name, kCaptionSuffix), label->text(),
                         [label](const QString& text) { label->setText(text); }});
    }
}

void Walk(QObject& parent, std::vector<TWindowText>& texts) {
    for (QObject* child : parent.children()) {
        if (OwnsItsTexts(*child)) continue;
        const QString name = child->objectName();
        // Qt names the inner parts of its widgets "qt_..."; they are not ours.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) {
            const size_t first = texts.size();
            ComponentTexts(*child, texts);
            for (size_t i = first; i < texts.size(); ++i) texts[i].Component = child;
        }
        Walk(*child, texts);
    }
}

}  // namespace

QString WindowCaptionKey(const QWidget& Window) {
    return Key(Window.objectName(), kCaptionSuffix);
}

QString GridTitleKey(const QString& GridName, int Column) {
    return GridName + QStringLiteral("%1").arg(Column, 2, 10, QLatin1Char('0')) +
           QLatin1String(kTitleSuffix);
}

std::vector<TWindowText> WindowTexts(QWidget& Window) {
    std::vector<TWindowText> texts;
    Walk(Window, texts);
    return texts;
}
