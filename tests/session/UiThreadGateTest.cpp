// The synchronous call onto the UI thread that the viewer's threads report
// through: whether the call runs, raises, or is thrown away with the window,
// the thread that made it wakes and learns whether it ran.

#include "session/UiThreadCall.h"
#include "support/GuiTest.h"

#include <wx/event.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace nimbral::test {
namespace {

using namespace std::chrono_literals;

// Stands in for the window: tells when a call has been posted to it.
class TPostTarget : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* Event) override
    {
        wxEvtHandler::QueueEvent(Event);
        Posted = true;
    }
    std::atomic<bool> Posted = false;
};

// Makes the call from a thread of its own. Detached: a caller that never
// wakes fails the test instead of hanging it.
std::future<bool> CallFromAnotherThread(const std::shared_ptr<TUiThreadGate>& Gate, std::function<void()> Work)
{
    auto Returned = std::make_shared<std::promise<bool>>();
    std::future<bool> Result = Returned->get_future();
    std::thread([Gate, Work = std::move(Work), Returned] { Returned->set_value(Gate->Call(Work)); }).detach();
    return Result;
}

TEST(TUiThreadGateTest, EveryCallWakesItsCallerWithWhetherItRan)
{
    enum class TThen { Pump, CloseTheWindow };
    const struct {
        const char* Case;
        std::function<void()> Work;
        TThen Then;
        bool Ran;
    } Cases[] = {
        {"runs", [] {}, TThen::Pump, true},
        {"raises", [] { throw std::runtime_error("broken"); }, TThen::Pump, false},
        {"thrown away with the window", [] { ADD_FAILURE() << "ran after its window went"; },
         TThen::CloseTheWindow, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        auto Window = std::make_unique<TPostTarget>();
        auto Calls = std::make_unique<TUiThreadCalls>(Window.get());
        std::thread::id RanOn;
        std::future<bool> Result = CallFromAnotherThread(Calls->Gate(), [&RanOn, Work = C.Work] {
            RanOn = std::this_thread::get_id();
            Work();
        });
        const auto Returned = [&Result] { return Result.wait_for(0s) == std::future_status::ready; };
        if (C.Then == TThen::Pump) {
            ASSERT_TRUE(PumpUntil(Returned));
            EXPECT_EQ(RanOn, std::this_thread::get_id());
        } else {
            // Not pumped: the call waits among the window's pending events.
            const auto Deadline = std::chrono::steady_clock::now() + 10s;
            while (!Window->Posted && std::chrono::steady_clock::now() < Deadline)
                std::this_thread::sleep_for(1ms);
            ASSERT_TRUE(Window->Posted);
            Calls.reset();
            Window.reset();  // its pending call goes with it, unrun
            ASSERT_EQ(Result.wait_for(10s), std::future_status::ready);
        }
        EXPECT_EQ(Result.get(), C.Ran);
    }
}

TEST(TUiThreadGateTest, ACallAfterTheWindowWentReturnsAtOnce)
{
    TPostTarget Window;
    auto Calls = std::make_unique<TUiThreadCalls>(&Window);
    const std::shared_ptr<TUiThreadGate> Gate = Calls->Gate();
    Calls.reset();
    EXPECT_FALSE(Gate->Call([] { ADD_FAILURE() << "ran after its window went"; }));
    EXPECT_FALSE(Window.Posted);
}

}  // namespace
}  // namespace nimbral::test
