// A small component base: an owner that frees what it owns, a name, and
// notification when a component that others point at is freed.
//
// Data sources, datasets, fields and parameters point at each other. When one
// of them goes, the others must forget it, or they would dangle; FreeNotification
// registers that interest and Notification(opRemove) delivers it.
#pragma once

#include <string>
#include <vector>

// Scoped, as operator codes elsewhere in the program share the "op" prefix.
enum class TOperation { opInsert, opRemove };

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    virtual void SetName(const std::string& name) { name_ = name; }

    // Components owned by this one, in creation order.
    const std::vector<TComponent*>& Components() const { return components_; }
    TComponent* FindComponent(const std::string& name) const;

    // `other` will receive Notification(this, opRemove) when this component is freed.
    void FreeNotification(TComponent* Other);
    void RemoveFreeNotification(TComponent* Other);

    bool Destroying() const { return destroying_; }

protected:
    virtual void Notification(TComponent* Component, TOperation Operation);
    // Called first by a destructor that needs its own members while others are told.
    void BeginDestroy();

private:
    void InsertComponent(TComponent* Component);
    void RemoveComponent(TComponent* Component);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    bool destroying_ = false;
    bool notified_ = false;
};
