// TVDBBaseSession: the engine's abstract connection to one database.
//
// The storage engine reads a session's identity and transaction state and
// keeps named session objects in it, among them the last AUTOINC value each
// field handed out to the session. The dataset components' local session
// implements the connection itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TVDBSessionNamedObject {
public:
    explicit TVDBSessionNamedObject(int32_t ID) : ID(ID) {}
    virtual ~TVDBSessionNamedObject() = default;

    int32_t ID;
    std::string Name;
};

// The last value of a sequence (an AUTOINC field's object ID) that the
// session generated.
class TVDBSessionNamedObjectSequenceValue : public TVDBSessionNamedObject {
public:
    explicit TVDBSessionNamedObjectSequenceValue(int32_t ID) : TVDBSessionNamedObject(ID) {}
    TVDBSessionNamedObjectSequenceValue(int32_t ID, int64_t Value)
        : TVDBSessionNamedObject(ID), Value(Value) {}

    int64_t Value = 0;
};

class TVDBBaseSession {
public:
    TVDBBaseSession() = default;
    virtual ~TVDBBaseSession() = default;
    TVDBBaseSession(const TVDBBaseSession&) = delete;
    TVDBBaseSession& operator=(const TVDBBaseSession&) = delete;

    virtual bool GetConnected() = 0;
    virtual void SetConnected(bool Value) = 0;
    virtual bool GetRepairMode() = 0;
    virtual void SetRepairMode(bool Value) = 0;
    virtual void CreateDatabase() = 0;
    virtual void ReservedOperation() {}
    virtual void ReservedStringOperation(const std::string&) {}
    virtual void GetTableNames(std::vector<std::string>& List) = 0;
    virtual bool TableExists(const std::string& TableName) = 0;

    // Takes ownership. An object with ID -1 replaces the one of the same
    // name, any other the one of the same ID.
    virtual void AddNamedObject(std::unique_ptr<TVDBSessionNamedObject> Object);
    virtual TVDBSessionNamedObject* FindNamedObjectByName(std::string_view Name) const;
    virtual TVDBSessionNamedObject* FindNamedObjectByID(int32_t ID) const;
    virtual void DeleteNamedObject(int32_t ID);

    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual void FlushBuffers() = 0;

    std::string DatabaseName;
    std::string DatabaseFileName;
    int32_t SessionID = -1;
    bool InTransaction = false;
    bool ReadOnly = false;
    bool Exclusive = false;
    std::vector<std::unique_ptr<TVDBSessionNamedObject>> NamedObjects;
    int32_t MaxConnections = 0;
    bool RepairNeeded = false;
    bool MultiUser = false;

private:
    void RemoveNamedObject(const TVDBSessionNamedObject* Object);
};
