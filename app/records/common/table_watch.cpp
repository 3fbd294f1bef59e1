// The table watch and the engine's refusals in the records windows.
#include "app/records/common/table_watch.h"

#include "app/base/dialogs/event_guard.h"
#include "app/lang/lang_texts.h"
#include "db/components/datasets/change_counter.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/engine_error.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/dataset_types.h"
#include "platform/dataset/field.h"

namespace {

// The sentence of a refusal in the interface language; German when the
// language texts do not have it.
std::string RefusalText(int32_t Code) {
    struct TRefusal {
        const char* Key;
        const char* German;
    };
    // Update and delete variants of a refusal share one sentence, and a code without a case of its
    // own gets the general one.
    auto Pick = [Code]() -> TRefusal {
        switch (Code) {
        case VDBEngineResult::RecordLocked:
            return {"@Satzgesperrt",
                    "Der Datensatz wird gerade von einem anderen Benutzer bearbeitet."};
        case VDBEngineResult::ModifiedOnUpdate:
        case VDBEngineResult::ModifiedOnDelete:
            return {"@Satzgeaendert",
                    "Der Datensatz wurde von einem anderen Benutzer ge\xE4ndert und wird neu "
                    "angezeigt."};
        case VDBEngineResult::DeletedOnUpdate:
        case VDBEngineResult::DeletedOnDelete:
            return {"@Satzgeloescht", "Der Datensatz wurde von einem anderen Benutzer gel\xF6scht."};
        case VDBEngineResult::TableLocked:
            return {"@Tabellegesperrt", "Die Tabelle ist von einem anderen Benutzer gesperrt."};
        default:
            return {"@Datenbankfehler", "Die Datenbank hat die \xC4nderung abgelehnt."};
        }
    };
    const TRefusal Refusal = Pick();
    const std::string Text = LangTexts().GetLangText("Glb", Refusal.Key);
    return Text.empty() ? Refusal.German : Text;
}

// A modified row counts as gone too, because the version the user was working on is no longer
// stored. A lock is left out: the row is unchanged, so what was typed can stay.
bool RowIsGone(int32_t Code) {
    return Code == VDBEngineResult::ModifiedOnUpdate || Code == VDBEngineResult::ModifiedOnDelete ||
           Code == VDBEngineResult::DeletedOnUpdate || Code == VDBEngineResult::DeletedOnDelete;
}

}  // namespace

void TTableWatch::Take() {
    Stamp_ = Table_.Active() ? TableChangeCounter(Table_) : -1;
}

// Take comes after the re-read, so the change just shown is not found again at the next look.
void TTableWatch::Refresh() {
    if (!Table_.Active()) return;
    Table_.Refresh();
    Take();
}

bool TTableWatch::StillOnRow(const char* KeyField) {
    if (!Table_.Active() || Table_.IsEmpty()) return false;
    // The key is read before the refresh, which may leave the table on another row. If row 4711
    // was deleted and the table now stands on 4712, the comparison below gives false.
    const std::string Key = Table_.FieldByName(KeyField)->AsString();
    // False also comes back while a row is being edited; the window then still stands on its row
    // and nothing was re-read.
    if (!RefreshIfChanged()) return true;
    return !Table_.IsEmpty() && Table_.FieldByName(KeyField)->AsString() == Key;
}

bool TTableWatch::RefreshIfChanged() {
    // Only a browsing table is re-read, since a refresh in the middle of an edit would disturb
    // what is being typed.
    if (!Table_.Active() || Table_.State() != dsBrowse) return false;
    if (TableChangeCounter(Table_) == Stamp_) return false;
    Refresh();
    return true;
}

void TTableWatch::Tick() {
    // With a 100 ms timer, ten ticks make one look a second. The count restarts before the state
    // is checked, so a look skipped during an edit comes due ten ticks later.
    if (++Ticks_ < kTableWatchTicks) return;
    Ticks_ = 0;
    // One try at the table's read lock: a timer waits for no other program.
    if (!Table_.Active() || Table_.State() != dsBrowse) return;
    if (TableChangeCounter(Table_, 1) != Stamp_) Refresh();
}

std::string UserErrorText(const std::exception& Error) {
    // The cast picks out engine errors by their dynamic type, so the caller may pass any exception
    // by its base class.
    if (const auto* Engine = dynamic_cast<const EVDBEngineError*>(&Error))
        return RefusalText(Engine->ErrorCode) + "\r" + Engine->what();
    return Error.what();
}

void InstallUserErrorBoxes() {
    SetErrorBoxText(UserErrorText);
    // Rethrowing inside RunGuarded turns the stored exception back into a live one, so it takes
    // the same path as an error thrown in a guarded event.
    SetApplicationExceptionHandler(
        [](std::exception_ptr Error) { RunGuarded([&Error] { std::rethrow_exception(Error); }); });
}

void RefreshOnEngineRefusals(TTableWatch& Watch) {
    // The handler keeps a reference to Watch, so Watch must live as long as the table can call it.
    // The action parameter is left untouched, which lets the refusal go on to the user.
    auto Handler = [&Watch](TDataSet& Set, EDatabaseError& Error, TDataAction&) {
        const auto* Engine = dynamic_cast<const EVDBEngineError*>(&Error);
        if (Engine == nullptr || !RowIsGone(Engine->ErrorCode)) return;
        // What was typed cannot go over a row that is no longer the one it
        // was typed on; the row as it is stored now is shown.
        if (Set.State() == dsEdit || Set.State() == dsInsert) Set.Cancel();
        Watch.Refresh();
    };
    TVDBDataSet& Table = Watch.Table();
    Table.OnEditError = Handler;
    Table.OnPostError = Handler;
    Table.OnDeleteError = Handler;
}
