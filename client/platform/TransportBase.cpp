/*
 * Send and Receive both build a request from the method, URL, optional body and the default
 * headers, and pass it to FollowRedirects, which calls the platform's Exchange for each hop. Send
 * collects the whole body and converts it to UTF-8 by the charset of the final response's
 * Content-Type. Receive hands the body to the sink and progress callbacks as it arrives, and does
 * not convert it.
 */
#include "platform/TransportBase.h"

#include "core/ContentType.h"
#include "platform/Charset.h"

#include <algorithm>
#include <utility>

namespace nimbral {

void TTransportBase::SetDefaultHeader(const std::string& Name, const std::string& Value)
{
    SetHeader(FDefaults, Name, Value);
}

void TTransportBase::SetConnectTimeout(std::int32_t Ms)
{
    // A negative time-out is stored as 0; for example, -5 becomes 0.
    FConnectMs = std::max(Ms, 0);
}

void TTransportBase::SetResponseTimeout(std::int32_t Ms)
{
    FResponseMs = std::max(Ms, 0);
}

THttpResponse TTransportBase::Send(std::string_view Method, const std::string& Url, const std::string* Body)
{
    THttpResponse Response = FollowRedirects({std::string(Method), Url, Body, FDefaults},
                                             [this](const THttpRequest& R) { return Exchange(R, nullptr, nullptr); });
    const std::string* ContentType = Response.Header("Content-Type");
    // With no Content-Type header the charset is empty, so ToUtf8 returns the body unchanged.
    Response.Body = ToUtf8(std::move(Response.Body), ContentType ? CharsetOf(*ContentType) : std::string());
    return Response;
}

THttpResponse TTransportBase::Receive(const std::string& Url, const THttpSink& Sink, const THttpProgress& Progress)
{
    return FollowRedirects({"GET", Url, nullptr, FDefaults},
                           [&](const THttpRequest& R) { return Exchange(R, &Sink, &Progress); });
}

}  // namespace nimbral
