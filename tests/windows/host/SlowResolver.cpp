// A slow name server for the WinHTTP transport's tests under Wine, as a
// library preloaded into the Wine process (LD_PRELOAD): Wine resolves names
// with the build machine's getaddrinfo, and this one answers the name
// "slow.nimbral.test" with 127.0.0.1 only after SlowResolveSeconds. Every
// other name goes to the system's resolver.
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr auto SlowResolveSeconds = std::chrono::seconds(3);

using TGetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

}  // namespace

extern "C" int getaddrinfo(const char* Node, const char* Service, const addrinfo* Hints, addrinfo** Result)
{
    static const auto System = reinterpret_cast<TGetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (Node != nullptr && std::strcmp(Node, "slow.nimbral.test") == 0) {
        std::this_thread::sleep_for(SlowResolveSeconds);
        return System("127.0.0.1", Service, Hints, Result);
    }
    return System(Node, Service, Hints, Result);
}
