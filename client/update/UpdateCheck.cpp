#include "update/AppVersion.h"
#include "update/Updater.h"

#include "core/HttpTransport.h"
#include "core/Json.h"
#include "core/Text.h"

#include <algorithm>

namespace nimbral {

namespace {

bool IsSha256Text(std::string_view Text) {
    return Text.size() == 64 &&
           std::all_of(Text.begin(), Text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool ReadUpdateManifest(std::string_view Text, TUpdateInfo& Info, const TUpdateKey& Key) {
    Info = TUpdateInfo{};
    if (Text.empty())
        return false;
    const auto document = ParseJson(Text);
    if (!document || !document->IsObject())
        return false;
    const TJsonValue* object = &*document;
    try {
        Info.Version = JsonStr(object, "version", "");
        Info.MinVersion = JsonStr(object, "min_version", Info.Version);
        Info.Url = JsonStr(object, "url", "");
        Info.Sha256 = AsciiLower(JsonStr(object, "sha256", ""));
        Info.Size = JsonInt64(object, "size", 0);
        Info.Notes = JsonStr(object, "notes", "");
        Info.ReleasedAt = JsonStr(object, "released_at", "");
    } catch (const EConvertError&) {
        return false;
    }
    if (Info.Version.empty() || Info.Url.empty())
        return false;
    if (!Key.Given())
        return true;
    // Signed: the hash the signature vouches for must be one the package can
    // be held to, and the signature a string (a number's text must not pass).
    const TJsonValue* signature = object->Find("signature");
    Info.Signed = IsSha256Text(Info.Sha256) && signature != nullptr && signature->IsString() &&
                  Key.Verifies(Info, signature->Text());
    return Info.Signed;
}

bool FetchUpdateInfo(const std::string& Url, TUpdateInfo& Info, const TUpdateKey& Key,
                     const TManifestTimeouts& Timeouts) {
    Info = TUpdateInfo{};
    THttpResponse response;
    try {
        // A transport of its own: the manifest goes without any header,
        // credential or cookie of the API client.
        const auto transport = CreateHttpTransport();
        transport->SetDefaultHeader("Accept", "application/json");
        transport->SetConnectTimeout(Timeouts.ConnectMs);
        transport->SetResponseTimeout(Timeouts.ResponseMs);
        response = transport->Send("GET", Url, nullptr);
    } catch (const EHttpError&) {
        return false;
    }
    return response.StatusCode == 200 && ReadUpdateManifest(response.Body, Info, Key);
}

bool IsUpdateRequired(std::string_view CurrentVersion, const TUpdateInfo& Info) {
    // A signed manifest of a version that is not newer would be a downgrade:
    // an old signed manifest, served again by whoever holds the content host,
    // would take every client back to a build with faults since mended.
    if (Info.Signed && CompareVersions(CurrentVersion, Info.Version) >= 0)
        return false;
    return CompareVersions(CurrentVersion, Info.MinVersion) < 0;
}

}  // namespace nimbral
