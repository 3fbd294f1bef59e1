// QuickCast<T>(P): what dynamic_cast<T*>(P) gives, answered by one type
// comparison when P's object is exactly a T. A statement asks it of objects
// that nearly always are (a dataset's cursor is a local cursor, its session
// a local session, a disk table's data a disk table data object) several
// times at every opening and close, where dynamic_cast walks the class
// hierarchy each time; anything else takes the dynamic_cast.
#pragma once

#include <typeinfo>

template <class T, class B>
T* QuickCast(B* Object) {
    if (Object == nullptr) return nullptr;
    if (typeid(*Object) == typeid(T)) return static_cast<T*>(Object);
    return dynamic_cast<T*>(Object);
}

// The reference form: std::bad_cast for an object that is no T.
template <class T, class B>
T& QuickCastRef(B& Object) {
    if (typeid(Object) == typeid(T)) return static_cast<T&>(Object);
    return dynamic_cast<T&>(Object);
}
