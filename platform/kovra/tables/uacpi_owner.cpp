// The one record of who has uACPI, and the teardown of its state.
#include "platform/kovra/tables/uacpi_owner.h"

#include "platform/kovra/machine_impl.h"

#include <uacpi/uacpi.h>

namespace kovra::tables {

UacpiOwner &Uacpi() {
    static auto *owner = new UacpiOwner;
    return *owner;
}

void UacpiOwner::Adopt(Sandbox &sandbox) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (owner_ != nullptr && owner_ != &sandbox) Retire(*owner_);
    owner_ = &sandbox;
}

void UacpiOwner::Retire(Sandbox &sandbox) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (owner_ != &sandbox) return;
    // The program ends: its memory goes with it, and uACPI's state is left
    // as it is rather than freed object by object.
    if (ProgramEnding()) {
        owner_ = nullptr;
        return;
    }
    sandbox.RunWork();
    // Tearing down runs _REG disconnections, which may Notify: no work is
    // taken on any more and what is said goes nowhere.
    std::vector<std::string> unheard;
    sandbox.notes = &unheard;
    sandbox.retiring = true;
    uacpi_state_reset();
    sandbox.notes = nullptr;
    owner_ = nullptr;
}

} // namespace kovra::tables
