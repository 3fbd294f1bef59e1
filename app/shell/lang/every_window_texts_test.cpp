// The delivered language texts against the windows: every text a window
// shows has its row, every row is filled in every language and names a text
// that is there, and each language reaches each window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCalendarWidget>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <map>
#include <set>

#include "app/device/fuel/fuel_table.h"
#include "app/lang/lang_texts.h"
#include "app/lang/lang_tsv.h"
#include "app/lang/window_texts.h"
#include "app/shell/dialogs/message_log.h"
#include "app/shell/glb/glb.h"
#include "app/shell/glb/language_service.h"
#include "app/shell/lang/every_window.h"
#include "app/shell/mainwindow/device_editors.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/testing/shell_test_bed.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/qt_text.h"

namespace {

const char* const kLanguages[] = {"DE", "EN", "IT", "SP"};

// Texts that are no words of any language: the main window's caption (set by
// the user level), the maker's address and the program's version, which a
// row would freeze at the version it was written for.
// The language editor's columns are named by the language codes themselves.
const std::set<QString> kNotLanguage = {"FormMain\\CAPTION",       "Url1\\CAPTION",
                                        "Version\\CAPTION",        "GridItems00\\TITLE",
                                        "GridItems01\\TITLE",      "GridItems02\\TITLE",
                                        "GridItems03\\TITLE",      "GridItems04\\TITLE"};

// The message keys the windows' code asks for, by window.
const std::map<std::string, std::vector<std::string>> kMessageKeys = {
    {"FormBrennstoffe", {"@Brennstoffe"}},
    {"FormMain", {"@Info"}},
    {"Formadjust", {"@Ohne", "@Mittel", "@Hoch", "@Deutsch", "@Englisch"}},
    {"FormMData",
     {"%Form%", "@Qarchiv1", "@Qarchiv2", "@AlleArchivieren", "@Messungloeschen", "@Speicherleeren",
      "@ClipboardMesstyp", "@Messungzuordnen", "@Kundenauswahl", "@Kndnr", "@Name", "@Strasse",
      "@Ort", "@Ja", "@Nein"}},
    {"FormKunden",
     {"@NeuerKunde", "@Bittegebensie", "@Kundennr", "@Kundennrexistiert", "@Kundeduplizieren",
      "@KundeLoeschen", "@Speicherleeren", "@Markiertesenden", "@Kundengesendet",
      "@Nichtgeleert", "@ImportAnzahl", "@ImportUtf8", "@ImportLeer", "@ImportWenigeFelder",
      "@ImportVieleFelder", "@ImportZeichen", "@ImportWeitere"}},
    // The engine's refusals as the records windows show them.
    {"Glb",
     {"@Satzgesperrt", "@Satzgeaendert", "@Satzgeloescht", "@Tabellegesperrt",
      "@Datenbankfehler"}},
};

std::string SourcePath() {
    const char* root = std::getenv("VOSTRAL_SOURCE_DIR");
    return std::string(root ? root : ".") + "/data/lang/QL730Lang.tsv";
}

bool IsLanguage(const QString& key, const QString& text) {
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    return !kNotLanguage.count(key) && text.contains(letter);
}

// One window's texts: its caption and its components', by key.
std::vector<TWindowText> AllTexts(QWidget& window) {
    std::vector<TWindowText> texts = WindowTexts(window);
    texts.insert(texts.begin(), {WindowCaptionKey(window), window.windowTitle(),
                                 [&window](const QString& t) { window.setWindowTitle(t); }});
    return texts;
}

class EveryWindowTexts : public TShellTestBed {
protected:
    void SetUp() override {
        TShellTestBed::SetUp();
        ASSERT_EQ(LoadLangTsvFile(SourcePath(), table_), std::nullopt);
        windows_ = MakeEveryWindow(ShellDeviceWindowContext());
    }
    void TearDown() override {
        windows_.clear();
        TShellTestBed::TearDown();
    }
    std::vector<QWidget*> Windows() {
        std::vector<QWidget*> all{glb_.get()};
        for (auto& w : windows_) all.push_back(w.get());
        return all;
    }

    std::vector<std::unique_ptr<QWidget>> windows_;
    TLangTable table_;
};

TEST_F(EveryWindowTexts, EveryWordOfEveryWindowHasItsRow) {
    std::string missing;
    for (QWidget* window : Windows()) {
        const std::string name = QStringToCp1252(window->objectName());
        for (const TWindowText& text : AllTexts(*window)) {
            if (!IsLanguage(text.Key, text.Text)) continue;
            if (!table_.FindKey(name, QStringToCp1252(text.Key))) {
                missing += name + "\t" + QStringToCp1252(text.Key) + "\t" +
                           QStringToCp1252(text.Text) + "\n";
            }
        }
    }
    for (const auto& [window, keys] : kMessageKeys) {
        for (const std::string& key : keys) {
            if (!table_.FindKey(window, key)) missing += window + "\t" + key + "\n";
        }
    }
    EXPECT_EQ(missing, "") << "rows missing from data/lang/QL730Lang.tsv";
}

// A text the walk cannot reach (a label, button, box or menu item without a
// name) would stay German in every language.
TEST_F(EveryWindowTexts, EveryTextShownBelongsToANamedComponent) {
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    std::string unnamed;
    for (QWidget* window : Windows()) {
        const std::string name = QStringToCp1252(window->objectName());
        // A date edit's calendar names the months in the system's language.
        const auto calendars = window->findChildren<QCalendarWidget*>();
        auto inCalendar = [&calendars](const QObject* object) {
            for (const QCalendarWidget* calendar : calendars)
                if (calendar->findChildren<const QObject*>().contains(object)) return true;
            return false;
        };
        auto check = [&](const QObject* object, const QString& text) {
            if (object->objectName().isEmpty() && text.contains(letter) && !inCalendar(object))
                unnamed += name + "\t" + object->metaObject()->className() + "\t" +
                           QStringToCp1252(text) + "\n";
        };
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            // A label's own parts (a line edit's placeholder) are Qt's.
            if (label->window() == window) check(label, label->text());
        }
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->window() == window) check(button, button->text());
        for (const QGroupBox* box : window->findChildren<QGroupBox*>())
            if (box->window() == window) check(box, box->title());
        for (const QAction* action : window->findChildren<QAction*>()) {
            // A menu's own action shows the menu's title, which its name reaches.
            const auto* menu = qobject_cast<const QMenu*>(action->parent());
            if (!action->isSeparator() && !(menu && menu->menuAction() == action))
                check(action, action->text());
        }
    }
    EXPECT_EQ(unnamed, "") << "components whose texts the language texts cannot reach";
}

TEST_F(EveryWindowTexts, EveryRowIsFilledInEveryLanguageAndNamesATextThatIsThere) {
    std::map<std::string, std::set<std::string>> keys;
    for (QWidget* window : Windows()) {
        auto& known = keys[Cp1252UpperCase(QStringToCp1252(window->objectName()))];
        for (const TWindowText& text : AllTexts(*window)) {
            known.insert(Cp1252UpperCase(QStringToCp1252(text.Key)));
        }
    }
    for (const auto& [window, messages] : kMessageKeys) {
        for (const std::string& key : messages)
            keys[Cp1252UpperCase(window)].insert(Cp1252UpperCase(key));
    }
    std::string faults;
    table_.ForEach([&](const TLangRecord& record) {
        for (const char* lang : kLanguages) {
            if (record.Column(lang)->find_first_not_of(' ') == std::string::npos) {
                faults += record.windowID + " " + record.ID + ": " + lang + " is empty\n";
            }
        }
        auto window = keys.find(Cp1252UpperCase(record.windowID));
        if (window == keys.end() || !window->second.count(Cp1252UpperCase(record.ID))) {
            faults += record.windowID + " " + record.ID + ": no such text\n";
        }
    });
    EXPECT_EQ(faults, "");
}

TEST_F(EveryWindowTexts, EachLanguageReachesEachWindow) {
    auto shared = std::make_shared<TLangTable>();
    ASSERT_EQ(LoadLangTsvFile(SourcePath(), *shared), std::nullopt);
    TLanguageTexts texts;
    texts.SetStore(shared);
    std::string code;
    texts.LangCode = [&code] { return code; };
    for (const char* lang : kLanguages) {
        code = lang;
        for (QWidget* window : Windows()) {
            texts.ApplyLanguage(window);
            const std::string name = QStringToCp1252(window->objectName());
            for (const TWindowText& text : AllTexts(*window)) {
                const TLangRecord* record = shared->FindKey(name, QStringToCp1252(text.Key));
                if (!record) continue;
                EXPECT_EQ(QStringToCp1252(text.Text), *record->Column(lang))
                    << lang << " " << name << " " << record->ID;
            }
        }
    }
}

TEST_F(EveryWindowTexts, TheLanguageMenuSwitchesEveryWindowThereIs) {
    ASSERT_EQ(InstallLanguageTexts(SourcePath()), std::nullopt);
    auto* main = static_cast<TFormMain*>(windows_[0].get());
    auto* log = static_cast<TFormError*>(windows_[3].get());
    TFormBrennstoffe* fuel = ShowFuelTable(main->MdiArea, ShellDeviceWindowContext(), false, "DE");
    main->show();  // restores the ticks (none) and applies German
    EXPECT_EQ(main->BtExit->text(), QStringLiteral("Beenden"));

    main->MnItalienisch->trigger();
    EXPECT_EQ(Glb->LangCode, "IT");
    EXPECT_EQ(main->BtExit->text(), QStringLiteral("Esci"));
    EXPECT_EQ(fuel->windowTitle(), QStringLiteral("Tabella combustibili"));
    EXPECT_EQ(fuel->BtExit->text(), QStringLiteral("Esci"));        // not the main window's record
    EXPECT_EQ(log->windowTitle(), QStringLiteral("Informazioni"));  // hidden, switched too
    EXPECT_EQ(GetLangText(fuel, "@Brennstoffe"), "Combustibili");

    main->MnDeutsch->trigger();
    EXPECT_EQ(fuel->windowTitle(), QStringLiteral("Brennstofftabelle"));
    EXPECT_EQ(log->windowTitle(), QStringLiteral("Informationen"));
    main->hide();
    LangTexts().SetStore(nullptr);
}

}  // namespace
