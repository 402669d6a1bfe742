/*
 * Holds a feed as an XML tree and reads channels, items and tag text from it. Child lookups wrap
 * the found subtree in a new ClsRss, which the caller owns. DownloadRss fetches the feed with a
 * new ClsHttp object configured from this object's limits, verification setting and TLS hello
 * policy. On success it reloads the tree from the body.
 */
#include "rss/ClsRss.h"

#include <memory>
#include <new>

#include "core/StringBuffer.h"
#include "http/ClsHttp.h"
#include "http/HttpControl.h"
#include "http/message/UrlCredentials.h"

ClsRss::ClsRss() = default;

// The member tree is built from StandingOnNothing and then receives the tree of found through
// TakeTree.
ClsRss::ClsRss(ClsXml& found) : xml_(ClsXml::StandingOnNothing{}) {
    xml_.TakeTree(found);
}
ClsRss::~ClsRss() = default;

ClsRss* ClsRss::ChildObject(const char* methodName, const char* tag, int32_t index) {
    MethodScope scope(*this, methodName);
    // A negative index returns null without searching.
    if (index < 0) {
        return nullptr;
    }
    // The unique_ptr deletes the located ClsXml once the new ClsRss has taken its tree.
    std::unique_ptr<ClsXml> found(xml_.ChildByTag(tag, index));
    if (!found) {
        return nullptr;
    }
    // With nothrow, a failed allocation returns null, like a missing child.
    return new (std::nothrow) ClsRss(*found);
}

ClsRss* ClsRss::GetChannel(int32_t index) {
    return ChildObject("GetChannel", "channel", index);
}

ClsRss* ClsRss::GetItem(int32_t index) {
    return ChildObject("GetItem", "item", index);
}

bool ClsRss::GetString(XString& tag, XString& out) {
    // The tag is passed on as UTF-8 text.
    return GetStringUtf8Tag(tag.GetUtf8(), out);
}

bool ClsRss::GetStringUtf8Tag(const char* tag, XString& out) {
    MethodScope scope(*this, "GetString");
    StringBuffer text;
    xml_.ChildContentByTag(tag, text);
    text.DecodeEntities();
    text.ChopAtFirstChar('\0');  // the value is a C string: it ends at a NUL byte
    out.TakeUtf8(text);
    // True is returned whatever the child lookup found.
    return true;
}

int32_t ClsRss::ItemCount() {
    return xml_.CountChildrenByTag("item");
}

bool ClsRss::LoadFeedText(const char* utf8) {
    return xml_.LoadXmlText(utf8, true);
}

bool ClsRss::DownloadRss(XString& url, ProgressEvent* progress) {
    MethodScope scope(*this, "DownloadRss");
    // A fresh HTTP object for every download: no connection outlives the call.
    auto http = std::make_unique<ClsHttp>();
    http->SetFirefoxStyleRequest(true);
    http->SetReadFromCache(false);
    http->SetWriteToCache(false);
    http->SetCertificateVerification(verification_);
    HttpControl& settings = http->Settings();
    // These limits apply to this one request only, because the HTTP object is discarded after the
    // call.
    settings.maxContentLength = limits_.maxBodyBytes;
    settings.transferTimeLimitMs = limits_.timeLimitMs;
    settings.minRateBytes = limits_.minRateBytes;
    settings.minRateWindowMs = limits_.minRateWindowMs;
    settings.tlsHelloPolicy = tlsHelloPolicy_;
    LogUrl(log_, "url", url.GetUtf8());
    log_.AddDataInt("connectTimeout", http->ConnectTimeout());
    log_.AddDataInt("readTimeout", http->ReadTimeout());

    StringBuffer body;
    // The body is filled only by this GET; no cache is read or written.
    const bool downloaded = http->HttpGet(url, body, log_, progress);
    if (downloaded) {
        // The body is the document itself; a text that parses to no root leaves the old tree.
        LoadFeedText(body.GetString());
    }
    // The outcome is logged whether or not the body was parsed.
    LogOutcome(downloaded);
    return downloaded;
}
