// A small component base: owner, name, free notification.
#include "platform/dataset/component.h"

#include <algorithm>

TComponent::TComponent(TComponent* Owner) {
    if (Owner != nullptr) Owner->InsertComponent(this);
}

TComponent::~TComponent() {
    BeginDestroy();
    // Owned components go first, the newest first, as they were built on the older ones.
    while (!components_.empty()) {
        TComponent* Child = components_.back();
        delete Child;  // its destructor removes it from components_
    }
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::BeginDestroy() {
    destroying_ = true;
    if (notified_) return;
    notified_ = true;
    // Tell everyone who asked; each may unregister others while we go.
    while (!freeNotifies_.empty()) {
        TComponent* Other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& Back = Other->freeNotifies_;
        Back.erase(std::remove(Back.begin(), Back.end(), this), Back.end());
        Other->Notification(this, TOperation::opRemove);
    }
    if (owner_ != nullptr) owner_->Notification(this, TOperation::opRemove);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (TComponent* C : components_)
        if (!name.empty() && C->Name() == name) return C;
    return nullptr;
}

void TComponent::FreeNotification(TComponent* Other) {
    if (Other == nullptr || Other == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), Other) == freeNotifies_.end())
        freeNotifies_.push_back(Other);
    // The interest is mutual: whichever goes first tells the other.
    if (std::find(Other->freeNotifies_.begin(), Other->freeNotifies_.end(), this) ==
        Other->freeNotifies_.end())
        Other->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* Other) {
    if (Other == nullptr) return;
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), Other),
                        freeNotifies_.end());
    auto& Back = Other->freeNotifies_;
    Back.erase(std::remove(Back.begin(), Back.end(), this), Back.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::InsertComponent(TComponent* Component) {
    Component->owner_ = this;
    components_.push_back(Component);
}

void TComponent::RemoveComponent(TComponent* Component) {
    components_.erase(std::remove(components_.begin(), components_.end(), Component),
                      components_.end());
    Component->owner_ = nullptr;
}
