// TVDBSession: the component that groups database components, and the
// process-wide list of sessions with its default session "Default".
//
// Every database component and dataset names its session by SessionName;
// an empty name means the default session. The program places no session
// of its own, so everything runs in "Default", which lives from the first
// use of the layer until StopSessionLayer.
//
//   TVDBSession* S = new TVDBSession(Form);   // joins Sessions()
//   S->SetSessionName("Reports");
//   S->LockSession();                         // activates it
//   ...
//   S->UnlockSession();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dataset/component.h"

class TVDBDatabase;
class TVDBLocalSession;
class TVDBSession;

namespace VDBError {
inline constexpr int32_t InvalidSessionName = 20002;
inline constexpr int32_t EngineNotInitialized = 20007;
}  // namespace VDBError

// A component that names its session: a database component or a dataset.
// A session with automatic names hands its name to such components of its
// owner through the setter.
class TVDBSessionNamed {
public:
    virtual ~TVDBSessionNamed() = default;
    virtual std::string GetSessionName() const = 0;
    virtual void SetSessionName(const std::string& Value) = 0;
};

// Stands for one active session; carries no data.
class TVDBSessionComponentManager {};

// The handle of the active default session; created once.
void EnsureEngineHandle();
void FreeEngineHandle();
// 20007 when the default session never was activated.
TVDBSessionComponentManager* GetEngineHandle();
void SetCurrentHandle(TVDBSessionComponentManager* Handle);
TVDBSessionComponentManager* GetCurrentHandle();

// The process-wide lock of the session layer. Lock order: this lock, then
// the session list or the database data list, then a database data object.
std::recursive_mutex& SessionLock();

class TVDBSessionList {
public:
    TVDBSessionList() = default;
    ~TVDBSessionList();
    TVDBSessionList(const TVDBSessionList&) = delete;
    TVDBSessionList& operator=(const TVDBSessionList&) = delete;

    // The first session received becomes the default one.
    void AddSession(TVDBSession* Session);
    void RemoveSession(TVDBSession* Session);
    // Frees every session, the last first.
    void FreeAllSessions();
    // An empty name gives the default session; otherwise the first session
    // whose name equals Name ignoring case, or nil.
    TVDBSession* FindSession(const std::string& Name);
    // FindSession; nil raises 20002.
    TVDBSession* GetSession(const std::string& Name);
    int Count();

    // The first free auto number, now taken.
    int TakeAutoNumber();
    void ReleaseAutoNumber(int Number);

private:
    std::recursive_mutex Lock;
    std::vector<TVDBSession*> List;
    std::vector<bool> AutoNumbers;
};

// Start-up of the layer: the local engine, design time off, the session
// list and the default session. Idempotent; the accessors below start the
// layer on first use.
void StartSessionLayer();
// Frees every session (the last first), then the local engine's database
// data objects. A later use starts afresh.
void StopSessionLayer();
TVDBSessionList& Sessions();
TVDBSession* DefaultSession();

// The layer for a program's lifetime. Declared first in main, it stops the
// layer after every component of the program is gone, so the process-wide
// memory and temporary databases are freed and not left to the exit.
class TVDBSessionLayerScope {
public:
    TVDBSessionLayerScope() { StartSessionLayer(); }
    ~TVDBSessionLayerScope();
    TVDBSessionLayerScope(const TVDBSessionLayerScope&) = delete;
    TVDBSessionLayerScope& operator=(const TVDBSessionLayerScope&) = delete;
};

class TVDBSession : public TComponent {
public:
    explicit TVDBSession(TComponent* Owner = nullptr);
    ~TVDBSession() override;

    bool GetActive() const { return Handle != nullptr; }
    void SetActive(bool Value);
    const std::string& GetSessionName() const { return SessionName; }
    void SetSessionName(const std::string& Value);
    bool GetAutoSessionName() const { return AutoSessionName; }
    void SetAutoSessionName(bool Value);
    bool GetIsDefault() const { return IsDefault; }
    int GetAutoSessionNumber() const { return AutoSessionNumber; }
    TVDBSessionComponentManager* GetHandle() const { return Handle; }
    void SetName(const std::string& Name) override;

    void CheckInactive();
    // Counted per session; the first entry takes SessionLock and makes the
    // session current, activating it.
    void LockSession();
    void UnlockSession();

    // Opens the database of that name (one the session makes itself when
    // no component has the name) and takes a reference on it.
    TVDBDatabase* OpenDatabase(const std::string& DatabaseName, TComponent* Owner = nullptr);
    // Drops a reference; at 0 a database without KeepConnection is closed,
    // or freed when the session made it.
    void CloseDatabase(TVDBDatabase* Database);
    TVDBDatabase* FindDatabase(const std::string& Name);
    TVDBDatabase* FindDatabaseForOwner(const std::string& Name, TComponent* Owner);
    // The handle of an open, handle-shared database of that name, or nil.
    std::shared_ptr<TVDBLocalSession> FindSharedHandle(const std::string& DatabaseName);
    void AddDatabase(TVDBDatabase* Database);
    void RemoveDatabase(TVDBDatabase* Database);
    const std::vector<TVDBDatabase*>& GetDatabases() const { return Databases; }
    // Events: 0 a database opened, 1 one is closing, 2 added, 3 removed.
    void DatabaseNotify(int Event, TVDBDatabase* Param);

    bool KeepConnections = true;
    std::function<void(TVDBSession&)> OnStartup;
    std::function<void(int Event, TVDBDatabase* Param)> OnDatabaseNotify;

private:
    friend class TVDBSessionList;
    void StartStop(bool Value);
    void CloseAllDatabases();
    void MakeCurrent();
    void UpdateAutoSessionName();
    void UpdateOwnerComponents();
    void ValidateAutoSessionName(bool Enabling);

    // The default session's handle is the engine's; any other session owns
    // its own while active.
    TVDBSessionComponentManager* Handle = nullptr;
    std::unique_ptr<TVDBSessionComponentManager> OwnHandle;
    std::vector<TVDBDatabase*> Databases;
    bool IsDefault = false;
    bool AutoSessionName = false;
    bool UpdatingAutoName = false;
    std::string SessionName;
    int AutoSessionNumber = -1;
    int LockCount = 0;
};
