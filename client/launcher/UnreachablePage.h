#pragma once
// What the page area shows while the launcher page cannot be reached, and
// when the client tries again by itself.

#include <string>

namespace nimbral {

// The page of the client's own, in Korean and in the window's colours: the
// service cannot be reached, check the network, and a "다시 시도" button that
// is a plain link to RetryUrl (so the page needs no script and no message
// channel to the client).
std::string UnreachablePageHtml(const std::string& RetryUrl);

// How long to wait before the next try after Failures failed ones in a row
// (0 for the first failure): a few seconds at first, then a fixed cap.
int LauncherRetryDelayMs(int Failures);

}  // namespace nimbral
