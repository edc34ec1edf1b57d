#include "launcher/UnreachablePage.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace nimbral {

namespace {

// 2 s, 4 s, 8 s, 15 s, then every 30 s: a network that comes up soon after
// the client is caught at once, one that stays down costs a request every
// half minute.
constexpr std::array<int, 5> RetryDelaysMs = {2'000, 4'000, 8'000, 15'000, 30'000};

std::string HtmlAttribute(const std::string& Text)
{
    std::string Escaped;
    for (const char C : Text) {
        switch (C) {
        case '&': Escaped += "&amp;"; break;
        case '"': Escaped += "&quot;"; break;
        case '\'': Escaped += "&#39;"; break;
        case '<': Escaped += "&lt;"; break;
        case '>': Escaped += "&gt;"; break;
        default: Escaped += C;
        }
    }
    return Escaped;
}

// The session overlay's colours and type: the light page, dark grey title,
// grey detail, the green of the lit spinner dot.
constexpr const char* PageHead = R"(<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>NIMBRAL</title><style>
html, body { margin: 0; height: 100%; background: #F5F5F5; color: #333333; overflow: hidden;
  font-family: "Segoe UI", "Malgun Gothic", "Noto Sans CJK KR", "NanumGothic", sans-serif; user-select: none; }
main { height: 100%; display: flex; flex-direction: column; align-items: center; justify-content: center;
  text-align: center; padding: 0 24px; box-sizing: border-box; }
h1 { margin: 0 0 12px; font-size: 21px; font-weight: bold; }
p { margin: 0 0 28px; font-size: 13px; line-height: 1.7; color: #888888; }
a { display: inline-block; min-width: 120px; padding: 10px 24px; border-radius: 4px; background: #76B900;
  color: #FFFFFF; font-size: 14px; font-weight: bold; text-decoration: none; }
a:hover { background: #8BC34A; }
</style></head><body><main>
<h1>서비스에 연결할 수 없습니다</h1>
<p>네트워크 연결을 확인해 주세요.<br>연결되면 자동으로 다시 시도합니다.</p>
)";

}  // namespace

std::string UnreachablePageHtml(const std::string& RetryUrl)
{
    return std::string(PageHead) + "<a href=\"" + HtmlAttribute(RetryUrl) + "\">다시 시도</a>\n</main></body></html>\n";
}

int LauncherRetryDelayMs(int Failures)
{
    const auto Index = static_cast<std::size_t>(std::clamp(Failures, 0, int(RetryDelaysMs.size()) - 1));
    return RetryDelaysMs[Index];
}

}  // namespace nimbral
