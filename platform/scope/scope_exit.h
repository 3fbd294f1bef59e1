// TScopeExit and TScopeFail: cleanup that runs when a block is left.
//
// A block that takes something for a while (a lock, a flag, a cache slot, a
// half-made change) must give it back on every way out, the exceptional ones
// included. Written out by hand that is a catch (...) that undoes and
// rethrows, plus the same undo again on the normal path; a guard says it
// once, next to the taking:
//
//     Table.BeginUpdate();
//     TScopeExit EndUpdate([&] { Table.EndUpdate(); });
//
// TScopeExit runs its action on every way out. Release() (or its synonym
// Dismiss()) cancels it: the commit-on-success shape keeps the undo armed
// while the work can still fail and disarms it once the work stands:
//
//     Pages.Add(Page);
//     TScopeExit Undo([&] { Pages.Remove(Page); });
//     WritePage(Page);     // may throw: the page leaves the list again
//     Undo.Release();      // written: the page stays
//
// TScopeFail runs its action only when the block is left by an exception
// (one thrown after the guard was made), so the undo of a failed step needs
// no Release() on the good path:
//
//     TScopeFail Forget([&] { Cache.Drop(Key); });
//
// The action runs inside a destructor, and destructors do not throw: an
// action that throws ends the program. Give a guard only an undo that cannot
// fail, or one that swallows its own error on purpose (and say why: while an
// exception is already on its way out, a second one from the undo is the one
// the caller would never have seen); an undo whose failure must reach the
// caller stays an explicit catch.
//
// Guards are made in place and never copied or moved, so one action runs at
// most once. Several guards in one block run in reverse order of making, as
// hand-written undo steps run last-done first.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

template <class TAction>
class [[nodiscard]] TScopeExit {
public:
    explicit TScopeExit(TAction Action) noexcept(std::is_nothrow_move_constructible_v<TAction>)
        : Action(std::move(Action)) {}
    ~TScopeExit() {
        if (Armed) Action();
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

    // The action will not run: what it would undo now stands.
    void Release() noexcept { Armed = false; }
    void Dismiss() noexcept { Release(); }

private:
    TAction Action;
    bool Armed = true;
};

template <class TAction>
class [[nodiscard]] TScopeFail {
public:
    explicit TScopeFail(TAction Action) noexcept(std::is_nothrow_move_constructible_v<TAction>)
        : Action(std::move(Action)), ExceptionsAtStart(std::uncaught_exceptions()) {}
    // More exceptions in flight than at the making means this block is being
    // left by one; a guard made inside a destructor that runs during another
    // exception's unwinding counts from that one, so it stays quiet there.
    ~TScopeFail() {
        if (Armed && std::uncaught_exceptions() > ExceptionsAtStart) Action();
    }
    TScopeFail(const TScopeFail&) = delete;
    TScopeFail& operator=(const TScopeFail&) = delete;

    void Release() noexcept { Armed = false; }
    void Dismiss() noexcept { Release(); }

private:
    TAction Action;
    int ExceptionsAtStart;
    bool Armed = true;
};
