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
#include <span>
#include <utility>

#include "app/base/dialogs/event_guard.h"
#include "app/device/editors/device_messages.h"
#include "app/device/fuel/fuel_table.h"
#include "app/instrument/link/link_messages.h"
#include "app/lang/lang_texts.h"
#include "app/lang/lang_tsv.h"
#include "app/lang/window_texts.h"
#include "app/records/common/records_messages.h"
#include "app/reports/print/report_messages.h"
#include "app/shell/dialogs/message_log.h"
#include "app/shell/global/glb.h"
#include "app/shell/lang/every_window.h"
#include "app/shell/lang/language_service.h"
#include "app/shell/lang/shell_messages.h"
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
     {"%Form%", "@Qarchiv1", "@Qarchiv1Kunde", "@Qarchiv2", "@AlleArchivieren",
      "@Messungloeschen", "@Speicherleeren", "@ClipboardMesstyp", "@Messungzuordnen",
      "@Kundenauswahl", "@Kndnr", "@Name", "@Strasse", "@Ort", "@Ja", "@Nein"}},
    {"FormKunden",
     {"@NeuerKunde", "@Bittegebensie", "@Kundennr", "@Kundennrexistiert", "@Kundeduplizieren",
      "@KundeLoeschen", "@Speicherleeren", "@Markiertesenden", "@Kundengesendet",
      "@Nichtgeleert", "@ImportAnzahl", "@ImportUtf8", "@ImportLeer", "@ImportWenigeFelder",
      "@ImportVieleFelder", "@ImportZeichen", "@ImportGekuerzt", "@ImportWeitere",
      // a count of one in the singular; the sending's notes and its count
      "@ImportAnzahl1", "@ImportWeitere1", "@Kundengesendet1", "@Gesendet", "@Gesendet1",
      "@Suchebegrenzt", "@Suchebegrenzt1", "@Gekuerzt", "@Gekuerzt1"}},
    // The engine's refusals as the records windows show them.
    {"Glb",
     {"@Satzgesperrt", "@Satzgeaendert", "@Satzgeloescht", "@Tabellegesperrt",
      "@Datenbankfehler"}},
};

// The messages the program adds beyond the windows' own texts, from every
// floor that names them.
std::vector<const TLangMessage*> AddedMessages() {
    std::vector<const TLangMessage*> All{&kUnknownErrorMessage, &kFieldValueMessage};
    for (const auto& Floor : {std::span<const TLangMessage* const>(kInstrumentMessages),
                              std::span<const TLangMessage* const>(kDeviceMessages),
                              std::span<const TLangMessage* const>(kRecordsMessages),
                              std::span<const TLangMessage* const>(kReportMessages),
                              std::span<const TLangMessage* const>(kShellMessages)})
        All.insert(All.end(), Floor.begin(), Floor.end());
    return All;
}

std::string SourcePath() {
    const char* Root = std::getenv("VOSTRAL_SOURCE_DIR");
    return std::string(Root ? Root : ".") + "/data/lang/QL730Lang.tsv";
}

bool IsLanguage(const QString& key, const QString& text) {
    static const QRegularExpression Letter(QStringLiteral("\\p{L}"));
    return !kNotLanguage.count(key) && text.contains(Letter);
}

// One window's texts: its caption and its components', by key.
std::vector<TWindowText> AllTexts(QWidget& Window) {
    std::vector<TWindowText> Texts = WindowTexts(Window);
    Texts.insert(Texts.begin(), {WindowCaptionKey(Window), Window.windowTitle(),
                                 [&Window](const QString& T) { Window.setWindowTitle(T); }});
    return Texts;
}

class EveryWindowTexts : public TShellTestBed {
protected:
    void SetUp() override {
        TShellTestBed::SetUp();
        ASSERT_EQ(LoadLangTsvFile(SourcePath(), table_), std::nullopt);
        ASSERT_EQ(LoadLangTsvFile(SourcePath(), *shared_), std::nullopt);
        texts_.SetStore(shared_);
        texts_.LangCode = [this] { return code_; };
        windows_ = MakeEveryWindow(ShellDeviceWindowContext());
    }
    void TearDown() override {
        windows_.clear();
        TShellTestBed::TearDown();
    }
    std::vector<QWidget*> Windows() {
        std::vector<QWidget*> All{glb_.get()};
        for (auto& W : windows_) All.push_back(W.get());
        return All;
    }

    std::vector<std::unique_ptr<QWidget>> windows_;
    TLangTable table_;
    // The same texts in a lookup of their own, in the language code_.
    std::shared_ptr<TLangTable> shared_ = std::make_shared<TLangTable>();
    TLanguageTexts texts_;
    std::string code_;
};

TEST_F(EveryWindowTexts, EveryWordOfEveryWindowHasItsRow) {
    std::string Missing;
    for (QWidget* Window : Windows()) {
        const std::string Name = QStringToCp1252(Window->objectName());
        for (const TWindowText& text : AllTexts(*Window)) {
            if (!IsLanguage(text.Key, text.Text)) continue;
            if (!table_.FindKey(Name, QStringToCp1252(text.Key))) {
                Missing += Name + "\t" + QStringToCp1252(text.Key) + "\t" +
                           QStringToCp1252(text.Text) + "\n";
            }
        }
    }
    for (const auto& [window, keys] : kMessageKeys) {
        for (const std::string& key : keys) {
            if (!table_.FindKey(window, key)) Missing += window + "\t" + key + "\n";
        }
    }
    for (const TLangMessage* Message : AddedMessages()) {
        if (!table_.FindKey(Message->Window, Message->Key))
            Missing += std::string(Message->Window) + "\t" + Message->Key + "\n";
    }
    EXPECT_EQ(Missing, "") << "rows missing from data/lang/QL730Lang.tsv";
}

// A text the walk cannot reach (a label, button, box or menu item without a
// name) would stay German in every language.
TEST_F(EveryWindowTexts, EveryTextShownBelongsToANamedComponent) {
    static const QRegularExpression Letter(QStringLiteral("\\p{L}"));
    std::string Unnamed;
    for (QWidget* Window : Windows()) {
        const std::string name = QStringToCp1252(Window->objectName());
        // A date edit's calendar names the months in the system's language.
        const auto Calendars = Window->findChildren<QCalendarWidget*>();
        auto inCalendar = [&Calendars](const QObject* Object) {
            for (const QCalendarWidget* Calendar : Calendars)
                if (Calendar->findChildren<const QObject*>().contains(Object)) return true;
            return false;
        };
        auto Check = [&](const QObject* Object, const QString& text) {
            if (Object->objectName().isEmpty() && text.contains(Letter) && !inCalendar(Object))
                Unnamed += name + "\t" + Object->metaObject()->className() + "\t" +
                           QStringToCp1252(text) + "\n";
        };
        for (const QLabel* Label : Window->findChildren<QLabel*>()) {
            // A label's own parts (a line edit's placeholder) are Qt's.
            if (Label->window() == Window) Check(Label, Label->text());
        }
        for (const QAbstractButton* Button : Window->findChildren<QAbstractButton*>())
            if (Button->window() == Window) Check(Button, Button->text());
        for (const QGroupBox* Box : Window->findChildren<QGroupBox*>())
            if (Box->window() == Window) Check(Box, Box->title());
        for (const QAction* Action : Window->findChildren<QAction*>()) {
            // A menu's own action shows the menu's title, which its name reaches.
            const auto* Menu = qobject_cast<const QMenu*>(Action->parent());
            if (!Action->isSeparator() && !(Menu && Menu->menuAction() == Action))
                Check(Action, Action->text());
        }
    }
    EXPECT_EQ(Unnamed, "") << "components whose texts the language texts cannot reach";
}

TEST_F(EveryWindowTexts, EveryRowIsFilledInEveryLanguageAndNamesATextThatIsThere) {
    std::map<std::string, std::set<std::string>> keys;
    for (QWidget* Window : Windows()) {
        auto& Known = keys[Cp1252UpperCase(QStringToCp1252(Window->objectName()))];
        for (const TWindowText& text : AllTexts(*Window)) {
            Known.insert(Cp1252UpperCase(QStringToCp1252(text.Key)));
        }
    }
    for (const auto& [window, messages] : kMessageKeys) {
        for (const std::string& key : messages)
            keys[Cp1252UpperCase(window)].insert(Cp1252UpperCase(key));
    }
    for (const TLangMessage* Message : AddedMessages())
        keys[Cp1252UpperCase(Message->Window)].insert(Cp1252UpperCase(Message->Key));
    std::string Faults;
    table_.ForEach([&](const TLangRecord& Record) {
        for (const char* Lang : kLanguages) {
            if (Record.Column(Lang)->find_first_not_of(' ') == std::string::npos) {
                Faults += Record.windowID + " " + Record.ID + ": " + Lang + " is empty\n";
            }
        }
        auto Window = keys.find(Cp1252UpperCase(Record.windowID));
        if (Window == keys.end() || !Window->second.count(Cp1252UpperCase(Record.ID))) {
            Faults += Record.windowID + " " + Record.ID + ": no such text\n";
        }
    });
    EXPECT_EQ(Faults, "");
}

TEST_F(EveryWindowTexts, EachLanguageReachesEachWindow) {
    for (const char* Lang : kLanguages) {
        code_ = Lang;
        for (QWidget* Window : Windows()) {
            texts_.ApplyLanguage(Window);
            const std::string Name = QStringToCp1252(Window->objectName());
            for (const TWindowText& text : AllTexts(*Window)) {
                const TLangRecord* Record = shared_->FindKey(Name, QStringToCp1252(text.Key));
                if (!Record) continue;
                EXPECT_EQ(QStringToCp1252(text.Text), *Record->Column(Lang))
                    << Lang << " " << Name << " " << Record->ID;
            }
        }
    }
}

// Every message the program adds reads in the interface language: in
// English none is German, in German each is the text the program falls back
// on, and every language has its text.
TEST_F(EveryWindowTexts, EveryAddedMessageReadsInTheInterfaceLanguage) {
    static const QRegularExpression GermanLetter(
        QStringLiteral("[\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF]"));
    std::set<std::pair<std::string, std::string>> Seen;
    for (const TLangMessage* Message : AddedMessages()) {
        const std::string Where = std::string(Message->Window) + " " + Message->Key;
        EXPECT_TRUE(
            Seen.insert({Cp1252UpperCase(Message->Window), Cp1252UpperCase(Message->Key)}).second)
            << Where << " named twice";
        const TLangRecord* Record = shared_->FindKey(Message->Window, Message->Key);
        ASSERT_NE(Record, nullptr) << Where;
        EXPECT_EQ(Record->DE, Message->German) << Where;
        for (const char* Lang : kLanguages)
            EXPECT_NE(Record->Column(Lang)->find_first_not_of(' '), std::string::npos)
                << Where << " " << Lang;
        code_ = "EN";
        const std::string English = texts_.Message(*Message);
        EXPECT_NE(English, Message->German) << Where;
        EXPECT_FALSE(Cp1252ToQString(English).contains(GermanLetter)) << Where << ": " << English;
        code_ = "DE";
        EXPECT_EQ(texts_.Message(*Message), Message->German) << Where;
    }
}

TEST_F(EveryWindowTexts, TheLanguageMenuSwitchesEveryWindowThereIs) {
    ASSERT_EQ(InstallLanguageTexts(SourcePath()), std::nullopt);
    auto* Main = static_cast<TFormMain*>(windows_[0].get());
    auto* Log = static_cast<TFormError*>(windows_[3].get());
    TFormBrennstoffe* Fuel = ShowFuelTable(Main->MdiArea, ShellDeviceWindowContext(), false, "DE");
    Main->show();  // restores the ticks (none) and applies German
    EXPECT_EQ(Main->BtExit->text(), QStringLiteral("Beenden"));

    Main->MnItalienisch->trigger();
    EXPECT_EQ(Glb->LangCode, "IT");
    EXPECT_EQ(Main->BtExit->text(), QStringLiteral("Esci"));
    EXPECT_EQ(Fuel->windowTitle(), QStringLiteral("Tabella combustibili"));
    EXPECT_EQ(Fuel->BtExit->text(), QStringLiteral("Esci"));        // not the main window's record
    EXPECT_EQ(Log->windowTitle(), QStringLiteral("Informazioni"));  // hidden, switched too
    EXPECT_EQ(GetLangText(Fuel, "@Brennstoffe"), "Combustibili");

    Main->MnDeutsch->trigger();
    EXPECT_EQ(Fuel->windowTitle(), QStringLiteral("Brennstofftabelle"));
    EXPECT_EQ(Log->windowTitle(), QStringLiteral("Informationen"));
    Main->hide();
    LangTexts().SetStore(nullptr);
}

}  // namespace
