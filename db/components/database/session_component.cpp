// The session list, the default session, session activation and automatic
// session names.
#include "db/components/database/session_component.h"

#include <algorithm>
#include <memory>

#include "db/components/database/database_component.h"
#include "db/components/local/local_engine.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/field_defs.h"
#include "platform/scope/scope_exit.h"

namespace {

// Keeps the process-wide state of the session layer and moves sessions between inactive and
// active. Sessions() and DefaultSession() start the layer on first use; from then on a session
// joins the list in its constructor and leaves it in its destructor. StartStop activates a session
// by giving it a handle: the default session borrows the engine handle, any other activates the
// default session first and then makes its own. StopSessionLayer frees the sessions, then the
// engine handle, then the local engine. These steps nest, so SessionLock is recursive.
TVDBSessionList* SessionListObject = nullptr;
// Not an owner: the session is deleted through the list, and this pointer is cleared when that
// happens.
TVDBSession* DefaultSessionObject = nullptr;
std::unique_ptr<TVDBSessionComponentManager> EngineHandle;
// Borrowed from EngineHandle or from a session's OwnHandle, so it has to be moved off a handle
// that is being freed.
TVDBSessionComponentManager* CurrentHandle = nullptr;

}  // namespace

std::recursive_mutex& SessionLock() {
    static std::recursive_mutex Lock;
    return Lock;
}

void EnsureEngineHandle() {
    if (!EngineHandle) EngineHandle = std::make_unique<TVDBSessionComponentManager>();
}

void FreeEngineHandle() {
    // Without this the current handle would dangle. A current handle that belongs to another
    // session is left alone.
    if (CurrentHandle == EngineHandle.get()) CurrentHandle = nullptr;
    EngineHandle.reset();
}

TVDBSessionComponentManager* GetEngineHandle() {
    if (!EngineHandle) {
        throw EVDBException(VDBError::EngineNotInitialized, "Database Engine is not initialized");
    }
    return EngineHandle.get();
}

void SetCurrentHandle(TVDBSessionComponentManager* Handle) {
    CurrentHandle = Handle;
}
TVDBSessionComponentManager* GetCurrentHandle() {
    return CurrentHandle;
}

// --- the session list

TVDBSessionList::~TVDBSessionList() {
    FreeAllSessions();
}

void TVDBSessionList::AddSession(TVDBSession* Session) {
    std::lock_guard<std::recursive_mutex> Guard(Lock);
    // Default status follows from the list being empty, which is why StartSessionLayer creates its
    // session directly after the list.
    if (List.empty()) Session->IsDefault = true;
    List.push_back(Session);
}

void TVDBSessionList::RemoveSession(TVDBSession* Session) {
    std::lock_guard<std::recursive_mutex> Guard(Lock);
    List.erase(std::remove(List.begin(), List.end(), Session), List.end());
}

void TVDBSessionList::FreeAllSessions() {
    std::lock_guard<std::recursive_mutex> Guard(Lock);
    // Each session removes itself from the list while it is freed.
    while (!List.empty()) {
        TVDBSession* Last = List.back();
        // Cleared before the delete, so that nothing run by the destructor can get the dying
        // session back from DefaultSession(). Being first in the list, the default session is
        // freed last, and the others can still fall back to its handle.
        if (Last == DefaultSessionObject) DefaultSessionObject = nullptr;
        delete Last;
    }
}

TVDBSession* TVDBSessionList::FindSession(const std::string& Name) {
    // An empty name is not compared with the list, so a session that has no name yet cannot be
    // found through it.
    if (Name.empty()) return DefaultSession();
    std::lock_guard<std::recursive_mutex> Guard(Lock);
    for (TVDBSession* Session : List) {
        if (SameText(Session->GetSessionName(), Name)) return Session;
    }
    return nullptr;
}

TVDBSession* TVDBSessionList::GetSession(const std::string& Name) {
    TVDBSession* Found = FindSession(Name);
    if (Found == nullptr) {
        throw EVDBException::CreateFmt(VDBError::InvalidSessionName, "Invalid session name '%s'",
                                       Name);
    }
    return Found;
}

int TVDBSessionList::Count() {
    std::lock_guard<std::recursive_mutex> Guard(Lock);
    return static_cast<int>(List.size());
}

// The index is the number and true means taken. With {true, false, true} the result is 1; with
// three taken entries it is 3 and the list grows to four.
int TVDBSessionList::TakeAutoNumber() {
    std::lock_guard<std::recursive_mutex> Guard(SessionLock());
    auto Free = std::find(AutoNumbers.begin(), AutoNumbers.end(), false);
    // Worked out before push_back, which invalidates the iterator.
    const int Number = static_cast<int>(Free - AutoNumbers.begin());
    if (Free == AutoNumbers.end()) {
        AutoNumbers.push_back(true);
    } else {
        *Free = true;
    }
    return Number;
}

void TVDBSessionList::ReleaseAutoNumber(int Number) {
    std::lock_guard<std::recursive_mutex> Guard(SessionLock());
    // Numbers outside the list are ignored, including the -1 of a session that never took one.
    if (Number >= 0 && Number < static_cast<int>(AutoNumbers.size())) AutoNumbers[Number] = false;
}

// --- start-up and shutdown

void StartSessionLayer() {
    std::lock_guard<std::recursive_mutex> Guard(SessionLock());
    if (SessionListObject != nullptr) return;
    StartLocalEngine();
    SetDesignTimeMode(false);
    SessionListObject = new TVDBSessionList;
    // The constructor calls Sessions(), so the list pointer must already be set or the start would
    // enter itself again.
    DefaultSessionObject = new TVDBSession(nullptr);
    DefaultSessionObject->SetSessionName("Default");
}

void StopSessionLayer() {
    std::lock_guard<std::recursive_mutex> Guard(SessionLock());
    if (SessionListObject != nullptr) {
        // The list pointer stays set during this call, because each destructor removes its session
        // through it. SessionLock is already held here, which keeps the lock order when the
        // destructors take it again.
        SessionListObject->FreeAllSessions();
        delete SessionListObject;
        SessionListObject = nullptr;
        DefaultSessionObject = nullptr;
    }
    FreeEngineHandle();
    StopLocalEngine();
}

TVDBSessionLayerScope::~TVDBSessionLayerScope() {
    // An exception that left a destructor would end the program, hence the wrapper.
    LogIfRaises([] { StopSessionLayer(); });
}

TVDBSessionList& Sessions() {
    if (SessionListObject == nullptr) StartSessionLayer();
    return *SessionListObject;
}

// Gives null while FreeAllSessions is freeing the default session: the list still exists then, so
// the layer is not started anew.
TVDBSession* DefaultSession() {
    if (SessionListObject == nullptr) StartSessionLayer();
    return DefaultSessionObject;
}

// --- the session component

TVDBSession::TVDBSession(TComponent* Owner) : TComponent(Owner) {
    // Runs before the session joins the list, so a refusal leaves no pointer there to an object
    // that was never completed.
    ValidateAutoSessionName(false);
    Sessions().AddSession(this);
}

TVDBSession::~TVDBSession() {
    // Databases are closed while the session is still listed and has its handle.
    LogIfRaises([this] { SetActive(false); });
    // Databases still attached move to the default session while this
    // session's members are alive.
    BeginDestroy();
    // Databases placed on forms that outlive their session (the default
    // session at shutdown) forget it instead of calling back into it.
    for (TVDBDatabase* Database : Databases) Database->Session = nullptr;
    Databases.clear();
    // With AutoSessionName switched off the number has already been given back and may belong to
    // another session, so it must not be released again.
    if (AutoSessionNumber >= 0 && AutoSessionName && SessionListObject != nullptr) {
        SessionListObject->ReleaseAutoNumber(AutoSessionNumber);
    }
    if (SessionListObject != nullptr) SessionListObject->RemoveSession(this);
    if (this == DefaultSessionObject) DefaultSessionObject = nullptr;
}

void TVDBSession::SetActive(bool Value) {
    // StartStop expects a real change; activating twice would replace the handle in use.
    if (Value != GetActive()) StartStop(Value);
}

void TVDBSession::StartStop(bool Value) {
    std::lock_guard<std::recursive_mutex> Guard(SessionLock());
    if (Value) {
        if (OnStartup) OnStartup(*this);
        // Checked after OnStartup, so the handler can still supply the name while the session
        // counts as inactive.
        if (SessionName.empty()) DatabaseError("Session name missing", this);
        if (!IsDefault) DefaultSession()->SetActive(true);
        if (IsDefault) {
            EnsureEngineHandle();
            Handle = GetEngineHandle();
        } else {
            OwnHandle = std::make_unique<TVDBSessionComponentManager>();
            Handle = OwnHandle.get();
        }
        return;
    }
    // The session is made current for the closing of its databases, and its handle is freed only
    // after that.
    SetCurrentHandle(Handle);
    CloseAllDatabases();
    if (IsDefault) {
        FreeEngineHandle();
    } else {
        OwnHandle.reset();
        // Read directly, since DefaultSession() could start the layer again during shutdown. With
        // no default session left, the current handle becomes null.
        TVDBSession* Default = DefaultSessionObject;
        SetCurrentHandle(Default != nullptr ? Default->Handle : nullptr);
    }
    Handle = nullptr;
}

void TVDBSession::SetSessionName(const std::string& Value) {
    if (AutoSessionName && !UpdatingAutoName) {
        DatabaseError("Cannot modify SessionName while AutoSessionName is enabled", this);
    }
    CheckInactive();
    // FindSession answers an empty name with the default session, which would be reported here as
    // a duplicate.
    if (!Value.empty()) {
        TVDBSession* Other = Sessions().FindSession(Value);
        // Finding itself is allowed, so a session may change just the letter case of its name.
        if (Other != nullptr && Other != this) {
            DatabaseError(FormatMessage("Duplicate session name '%s'", {Value}), this);
        }
    }
    SessionName = Value;
}

void TVDBSession::SetAutoSessionName(bool Value) {
    if (Value == AutoSessionName) return;
    if (Value) {
        CheckInactive();
        ValidateAutoSessionName(true);
        AutoSessionNumber = Sessions().TakeAutoNumber();
        AutoSessionName = true;
        // Naming can still fail, for example on a duplicate; the number then goes back and the
        // property stays off.
        TScopeFail Undo([this] {
            AutoSessionName = false;
            Sessions().ReleaseAutoNumber(AutoSessionNumber);
        });
        UpdateAutoSessionName();
        return;
    }
    // The number stays recorded, but is free for the next session.
    if (AutoSessionNumber >= 0) Sessions().ReleaseAutoNumber(AutoSessionNumber);
    AutoSessionName = false;
}

void TVDBSession::SetName(const std::string& Name) {
    TComponent::SetName(Name);
    // The automatic name is built from the component name, so a rename has to produce a new one.
    if (AutoSessionName) UpdateAutoSessionName();
}

void TVDBSession::CheckInactive() {
    if (GetActive()) DatabaseError("Cannot perform this operation on an active session", this);
}

void TVDBSession::MakeCurrent() {
    if (Handle == nullptr) SetActive(true);
    SetCurrentHandle(Handle);
}

// Entries nest: the first takes SessionLock and activates the session, later ones only count, and
// the lock is released by the UnlockSession that brings the count back to 0.
void TVDBSession::LockSession() {
    if (LockCount > 0) {
        ++LockCount;
        return;
    }
    SessionLock().lock();
    LockCount = 1;
    // Activation can throw, for example for a missing name. The caller then gets no lock to
    // release, so it is undone here.
    TScopeFail Unlock([this] { UnlockSession(); });
    MakeCurrent();
}

void TVDBSession::UnlockSession() {
    // A call without a matching LockSession does nothing.
    if (LockCount <= 0) return;
    if (--LockCount == 0) SessionLock().unlock();
}

void TVDBSession::UpdateAutoSessionName() {
    // Lets SetSessionName accept a change it refuses to outside callers while automatic naming is
    // on. The flag is reset even if that call throws.
    UpdatingAutoName = true;
    {
        TScopeExit Updated([this] { UpdatingAutoName = false; });
        // The stored number counts from 0 and the name from 1: component "Session1" with number 0
        // becomes "Session1_1".
        SetSessionName(Name() + "_" + std::to_string(AutoSessionNumber + 1));
    }
    UpdateOwnerComponents();
}

void TVDBSession::UpdateOwnerComponents() {
    if (Owner() == nullptr) return;
    for (TComponent* Component : Owner()->Components()) {
        auto* Named = dynamic_cast<TVDBSessionNamed*>(Component);
        // Every named component of the owner takes this name, whichever session it named before;
        // those that already match, ignoring case, are spared the setter call.
        if (Named != nullptr && !SameText(Named->GetSessionName(), SessionName)) {
            Named->SetSessionName(SessionName);
        }
    }
}

// An automatic name is handed to all named components of the owner, so two sessions there would
// compete for them. Enabling it therefore fails if the owner has any other session, while adding a
// session fails only if another one already has it enabled.
void TVDBSession::ValidateAutoSessionName(bool Enabling) {
    if (Owner() == nullptr) return;
    for (TComponent* Component : Owner()->Components()) {
        auto* Other = dynamic_cast<TVDBSession*>(Component);
        if (Other == nullptr || Other == this) continue;
        if (Enabling) {
            DatabaseError(
                "Cannot enable AutoSessionName property with more than one session on a form or "
                "data-module",
                this);
        }
        if (Other->AutoSessionName) {
            DatabaseError(FormatMessage("Cannot add a session to the form or data-module while "
                                        "session '%s' has AutoSessionName enabled",
                                        {Other->Name()}),
                          this);
        }
    }
}
