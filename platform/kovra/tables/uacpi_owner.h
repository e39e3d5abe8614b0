// Who has uACPI now. uACPI is one process-wide state and not safe for
// concurrent use: the engine whose tables it has loaded owns it, and every
// call into it, from any machine or thread, holds the owner's lock.
#pragma once

#include "platform/kovra/tables/sandbox.h"

#include <mutex>

namespace kovra::tables {

class UacpiOwner {
  public:
    // Recursive: uACPI's host functions and deferred work call back in.
    std::recursive_mutex &Lock() { return lock_; }
    // The owner's sandbox, which uACPI's host functions work on; null when
    // nobody owns uACPI. Read under the lock.
    Sandbox *Active() const { return owner_; }
    bool Owns(const Sandbox &sandbox) const { return owner_ == &sandbox; }
    // uACPI becomes the engine's whose sandbox this is; the previous owner's
    // state is torn down first.
    void Adopt(Sandbox &sandbox);
    // Tears uACPI's state down if `sandbox` owns it: that engine's handles
    // then fail cleanly.
    void Retire(Sandbox &sandbox);

  private:
    std::recursive_mutex lock_;
    Sandbox *owner_ = nullptr;
};

// The one owner record. Never destroyed: the installed machine may outlive
// other statics at exit.
UacpiOwner &Uacpi();

// The active sandbox, inside a call into uACPI.
inline Sandbox &Box() {
    return *Uacpi().Active();
}

} // namespace kovra::tables
