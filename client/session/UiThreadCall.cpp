#include "session/UiThreadCall.h"

#include <wx/event.h>

#include <future>

namespace nimbral {

bool TUiThreadGate::Call(std::function<void()> Work)
{
    // The posted call is the promise's only owner: run, it keeps it (true
    // when Work returned, false when Work raised); thrown away unrun with the
    // window's pending events, it breaks it. Either way this thread wakes.
    auto Ran = std::make_shared<std::promise<bool>>();
    std::future<bool> Result = Ran->get_future();
    {
        std::lock_guard Lock(FMutex);
        if (FTarget == nullptr)
            return false;
        // Posting under the lock: the window cannot go between the check and
        // the post.
        FTarget->CallAfter([Work = std::move(Work), Ran = std::move(Ran)] {
            bool Done = false;
            try {
                Work();
                Done = true;
            } catch (...) {
                // The work reports its own errors (the session's operations
                // log them); whatever still escapes must not cross the
                // toolkit's event dispatch, and counts as not run.
            }
            Ran->set_value(Done);
        });
    }
    try {
        return Result.get();
    } catch (const std::future_error&) {
        return false;
    }
}

TUiThreadCalls::TUiThreadCalls(wxEvtHandler* Target) : FGate(std::make_shared<TUiThreadGate>())
{
    FGate->FTarget = Target;
}

TUiThreadCalls::~TUiThreadCalls()
{
    std::lock_guard Lock(FGate->FMutex);
    FGate->FTarget = nullptr;
}

}  // namespace nimbral
