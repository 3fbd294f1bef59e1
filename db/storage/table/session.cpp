// The session's store of named objects.
#include "db/storage/table/session.h"

#include <algorithm>

#include "db/storage/table/meta_object_defs.h"

// Keeps a session's named objects in a plain vector searched from the front, so a lookup returns
// the first match or null. Adding removes the object it replaces before appending the new one.
// Pointers from the Find methods stay valid until their object is replaced or deleted.
void TVDBBaseSession::AddNamedObject(std::unique_ptr<TVDBSessionNamedObject> Object) {
    const TVDBSessionNamedObject* Old =
        Object->ID == -1 ? FindNamedObjectByName(Object->Name) : FindNamedObjectByID(Object->ID);
    if (Old != nullptr) RemoveNamedObject(Old);
    NamedObjects.push_back(std::move(Object));
}

TVDBSessionNamedObject* TVDBBaseSession::FindNamedObjectByName(std::string_view Name) const {
    for (const auto& Object : NamedObjects) {
        if (SameObjectName(Object->Name, Name)) return Object.get();
    }
    return nullptr;
}

TVDBSessionNamedObject* TVDBBaseSession::FindNamedObjectByID(int32_t ID) const {
    for (const auto& Object : NamedObjects) {
        if (Object->ID == ID) return Object.get();
    }
    return nullptr;
}

void TVDBBaseSession::DeleteNamedObject(int32_t ID) {
    if (const TVDBSessionNamedObject* Object = FindNamedObjectByID(ID)) RemoveNamedObject(Object);
}

void TVDBBaseSession::RemoveNamedObject(const TVDBSessionNamedObject* Object) {
    // Compares addresses, so exactly the object found goes, and erasing its unique_ptr destroys
    // it.
    std::erase_if(NamedObjects, [Object](const auto& Item) { return Item.get() == Object; });
}
