/*
 * Validates request headers and follows HTTP redirects around a caller-supplied exchange function.
 * FollowRedirects loops, passing each response to FollowedRedirect. Only a redirect status with a
 * non-empty Location that resolves to http or https, and does not step down from https to http, is
 * followed; any other response is returned as it is.
 */
#include "HttpTransport.h"

#include "core/Text.h"
#include "core/Url.h"

#include <algorithm>

namespace nimbral {

namespace {

bool IsTokenCharacter(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(C) != std::string_view::npos;
}

bool IsRedirectStatus(std::int32_t Status)
{
    return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308;
}

}  // namespace

// Names match without regard to case; only the first match gets the new value, and an unseen name
// is appended.
void SetHeader(std::vector<THttpHeader>& Headers, const std::string& Name, const std::string& Value)
{
    for (THttpHeader& H : Headers) {
        if (SameTextNoCase(H.Name, Name)) {
            H.Value = Value;
            return;
        }
    }
    Headers.push_back({Name, Value});
}

const std::string* THttpResponse::Header(std::string_view Name) const
{
    for (const THttpHeader& H : Headers) {
        if (SameTextNoCase(H.Name, Name)) {
            return &H.Value;
        }
    }
    return nullptr;
}

void CheckRequestHeader(const THttpHeader& Header)
{
    // Names must be non-empty token characters, and values may not hold CR, LF or NUL, so no value
    // can end its header line and start another.
    if (Header.Name.empty() || !std::all_of(Header.Name.begin(), Header.Name.end(), IsTokenCharacter)) {
        throw EHttpError("a request header may not be named \"" + Header.Name + "\"");
    }
    if (std::any_of(Header.Value.begin(), Header.Value.end(), [](char C) { return C == '\r' || C == '\n' || C == '\0'; })) {
        throw EHttpError("header " + Header.Name + " holds a line break");
    }
}

void AppendAnswer(std::string& Answer, const char* Data, std::size_t Size)
{
    // Comparing Size with the room left, rather than adding sizes, cannot overflow while Answer
    // stays within kMaxAnswerBytes.
    if (Size > kMaxAnswerBytes - Answer.size()) {
        throw EHttpError("the answer is longer than " + std::to_string(kMaxAnswerBytes >> 20) + " MiB");
    }
    Answer.append(Data, Size);
}

std::optional<std::string> FollowedRedirect(const std::string& Url, const THttpResponse& Head)
{
    if (!IsRedirectStatus(Head.StatusCode)) {
        return std::nullopt;
    }
    const std::string* Location = Head.Header("Location");
    if (Location == nullptr || Location->empty()) {
        return std::nullopt;
    }
    std::optional<std::string> Target = ResolveUrl(Url, TrimBlanks(*Location));
    const std::optional<TUrlOrigin> From = OriginOf(Url);
    const std::optional<TUrlOrigin> To = Target ? OriginOf(*Target) : std::nullopt;
    if (!From || !To || (To->Scheme != "http" && To->Scheme != "https") ||
        (From->Scheme == "https" && To->Scheme == "http")) {
        return std::nullopt;
    }
    return Target;
}

THttpResponse FollowRedirects(THttpRequest Request,
                              const std::function<THttpResponse(const THttpRequest&)>& Exchange)
{
    for (const THttpHeader& H : Request.Headers) {
        CheckRequestHeader(H);
    }
    // The first request's origin and headers, taken at the first redirect:
    // most requests follow none and need neither.
    std::optional<TUrlOrigin> First;
    std::vector<THttpHeader> Headers;
    for (int Followed = 0;; ++Followed) {
        THttpResponse Response = Exchange(Request);
        const std::optional<std::string> Next = FollowedRedirect(Request.Url, Response);
        if (!Next) {
            return Response;
        }
        // Followed counts hops already taken, so kMaxRedirects redirects are followed and the next
        // one throws.
        if (Followed == kMaxRedirects) {
            throw EHttpError("more than " + std::to_string(kMaxRedirects) + " redirects in a row");
        }
        if (Followed == 0) {
            First = OriginOf(Request.Url);
            Headers = Request.Headers;
        }
        const std::int32_t Status = Response.StatusCode;
        // A 303 turns any method but GET into a bodiless GET; 301 and 302 do so only for POST, so
        // PUT keeps its method and body there.
        if ((Status == 303 && Request.Method != "GET") ||
            ((Status == 301 || Status == 302) && Request.Method == "POST")) {
            Request.Method = "GET";
            Request.Body = nullptr;
        }
        Request.Url = *Next;
        // Every hop starts again from the first request's headers, and Authorization is dropped by
        // comparing with the first origin, not the previous one.
        Request.Headers = Headers;
        if (OriginOf(Request.Url) != First) {
            std::erase_if(Request.Headers, [](const THttpHeader& H) { return SameTextNoCase(H.Name, "Authorization"); });
        }
    }
}

}  // namespace nimbral
