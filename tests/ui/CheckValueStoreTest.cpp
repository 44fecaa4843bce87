#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/RequestQueue.h"
#include "dispatch/UnhurriedRequests.h"
#include "ui/CheckValueStore.h"

namespace korv {
namespace {

// The window thread's turns: what is queued now, then every rest of the
// stream to its end, as the window's timer would end them.
void runWindowTurns(RequestQueue& requests, UnhurriedRequests& unhurried)
{
    requests.runPending();
    for (int rest = 0; rest <= UnhurriedRequests::kQuietRestsEndingAStream; ++rest)
        unhurried.restEnded();
}

// A value set while the control is being refreshed (the transfer's thread
// sets it while the window thread shows the one before) is shown in the
// end: the refresh under way must not swallow the request for the next.
TEST(CheckValueStore, AValueSetDuringARefreshIsShownInTheEnd)
{
    RequestQueue requests;
    UnhurriedRequests unhurried(requests, [](std::chrono::milliseconds) {});
    std::vector<std::string> shown;
    CheckValueStore store(unhurried, "", [&](const std::string& text) {
        shown.push_back(text);
        if (shown.size() == 1)
            store.set("0x4B2F");
    });

    store.set("0x1D0F");
    runWindowTurns(requests, unhurried);

    EXPECT_EQ(store.get(), "0x4B2F");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "0x1D0F");
    EXPECT_EQ(shown.back(), "0x4B2F") << "the control keeps an older value than the store";
}

// Sets in a row before the window thread comes round cost one refresh,
// which shows the last of them.
TEST(CheckValueStore, SetsInARowAreShownOnceWithTheLast)
{
    RequestQueue requests;
    UnhurriedRequests unhurried(requests, [](std::chrono::milliseconds) {});
    std::vector<std::string> shown;
    CheckValueStore store(unhurried, "", [&](const std::string& text) { shown.push_back(text); });

    for (const char* value : {"0x0001", "0x0002", "0x0003"})
        store.set(value);
    EXPECT_EQ(store.get(), "0x0003");
    runWindowTurns(requests, unhurried);
    EXPECT_EQ(shown, std::vector<std::string>{"0x0003"});
}

}  // namespace
}  // namespace korv
