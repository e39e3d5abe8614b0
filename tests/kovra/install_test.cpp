// Install replaces the machine while other threads still use the one before:
// a call running on it, or a reference Current gave, keeps it alive until done.
#include "platform/kovra/kovra_sim.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace kovra;

namespace {

// A one-way signal between two threads.
class Signal {
  public:
    void Raise() {
        std::lock_guard<std::mutex> guard(lock_);
        raised_ = true;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return raised_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool raised_ = false;
};

// A machine whose \KEEP holds `token` for as long as the machine lives.
std::unique_ptr<Machine> Holding(const std::shared_ptr<int> &token) {
    auto machine = std::make_unique<Machine>();
    machine->AddMethod(0, "KEEP", 0, [token](MethodCall &call) {
        call.result = Value::Int(static_cast<uint64_t>(*token));
        return AE_OK;
    });
    return machine;
}

class Replacing : public testing::Test {
  protected:
    void TearDown() override { Install(nullptr); }
};

// A monitor's evaluation that is still running when the window thread
// installs another machine finishes on its own machine, which goes only then.
TEST_F(Replacing, AMachineLivesUntilTheCallRunningOnItReturns) {
    auto token = std::make_shared<int>(7);
    std::weak_ptr<int> alive = token;
    std::unique_ptr<Machine> machine = Holding(token);
    token.reset();
    Signal entered, resume;
    ACPI_HANDLE slow = machine->AddMethod(0, "SLOW", 0, [&](MethodCall &call) {
        entered.Raise();
        resume.Wait();
        call.result = Value::Int(0x2A);
        return AE_OK;
    });
    Install(std::move(machine));

    ACPI_STATUS status = AE_ERROR;
    ACPI_OBJECT result{};
    std::thread monitor([&] {
        ACPI_BUFFER out = {sizeof result, &result};
        status = AcpiEvaluateObject(slow, nullptr, nullptr, &out);
    });
    entered.Wait();
    Install(nullptr);
    EXPECT_FALSE(alive.expired()); // the running call still holds it
    EXPECT_EQ(Current().Find("\\KEEP"), 0u);
    resume.Raise();
    monitor.join();
    EXPECT_EQ(status, AE_OK);
    EXPECT_EQ(result.Integer.Value, 0x2Au);
    EXPECT_TRUE(alive.expired());
}

// What Current gave a thread stays usable there until that thread asks again.
TEST_F(Replacing, CurrentKeepsItsMachineForTheThreadThatAsked) {
    auto token = std::make_shared<int>(7);
    std::weak_ptr<int> alive = token;
    Install(Holding(token));
    token.reset();

    Signal given, replaced, askedAgain;
    std::thread other([&] {
        Machine &machine = Current();
        given.Raise();
        replaced.Wait();
        EXPECT_NE(machine.Find("\\KEEP"), 0u);
        EXPECT_EQ(Current().Find("\\KEEP"), 0u); // the new machine; the old one goes
        askedAgain.Raise();
    });
    given.Wait();
    Install(nullptr);
    EXPECT_FALSE(alive.expired());
    replaced.Raise();
    askedAgain.Wait();
    other.join();
    EXPECT_TRUE(alive.expired());
}

} // namespace
