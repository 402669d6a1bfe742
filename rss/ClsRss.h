#pragma once
// ClsRss: the RSS object. It is a handle on one element of a parsed feed (a ClsXml): the object
// a feed was loaded into stands on the document's root; GetChannel and GetItem hand out new
// ClsRss objects standing on elements of the same tree, which stay valid after the object they
// came from is deleted or loads another feed. The caller owns every object they return.
//
//   GetChannel(i)  the i-th "channel" child, or null      (standard entry "GetChannel")
//   GetItem(i)     the i-th "item" child, or null         (standard entry "GetItem")
//   GetString(tag, out)  the first child element tagged exactly `tag`: its text, entity-decoded
//                  (single Windows-1252 bytes inside the UTF-8 text); empty when there is none;
//                  always true                            (standard entry "GetString")
//   ItemCount()    the direct children tagged exactly "item" (logs nothing)
//   DownloadRss(url, progress)  fetches the feed with a fresh HTTP object (Firefox-style request,
//                  no cache) and makes the body its document; true when the transfer succeeded
//                  with a status below 400, whether or not the body held a root element
//                                                         (standard entry "DownloadRss")
//   SetDownloadLimits(limits)  the bounds of every later download (FeedDownloadLimits below)
//   SetTlsHelloPolicy(policy)  which ClientHello later https downloads send (the TLS 1.0 one
//                  first, the modern one when a server refuses it, by default)
//   LoadFeedText(utf8)  makes the text the object's document (what a download does with the
//                  body it received); the text is always parsed as XML, never taken as a file
//                  name. Without a root element the old document stays and the result is false.

#include <cstdint>

#include "core/ClsBase.h"
#include "encoding/XString.h"
#include "net/SecureChannel.h"
#include "xml/ClsXml.h"

class ProgressEvent;

// What one download may cost at most: the bytes of the body, received and once gzip-expanded;
// the time of the whole download with its redirects and retries; and a least rate, minRateBytes
// in every minRateWindowMs. 0 for any of them: no such bound (the default).
struct FeedDownloadLimits {
    uint64_t maxBodyBytes = 0;
    uint32_t timeLimitMs = 0;
    uint32_t minRateBytes = 0;
    uint32_t minRateWindowMs = 0;
};

class ClsRss : public ClsBase {
public:
    ClsRss();
    ~ClsRss() override;
    ClsRss(const ClsRss&) = delete;
    ClsRss& operator=(const ClsRss&) = delete;

    ClsRss* GetChannel(int32_t index);
    ClsRss* GetItem(int32_t index);
    bool GetString(XString& tag, XString& out);
    // The same with the tag already in UTF-8.
    bool GetStringUtf8Tag(const char* tag, XString& out);
    int32_t ItemCount();
    bool DownloadRss(XString& url, ProgressEvent* progress);
    void SetDownloadLimits(const FeedDownloadLimits& limits) { limits_ = limits; }
    void SetTlsHelloPolicy(TlsHelloPolicy policy) { tlsHelloPolicy_ = policy; }
    // Verification of the server's certificate for https feeds (off by default).
    void SetCertificateVerification(const CertificateVerification& verification) {
        verification_ = verification;
    }

    bool LoadFeedText(const char* utf8);

private:
    // A new object standing on the node `found` stands on (which then stands on nothing).
    explicit ClsRss(ClsXml& found);
    ClsRss* ChildObject(const char* methodName, const char* tag, int32_t index);

    ClsXml xml_;
    FeedDownloadLimits limits_;
    TlsHelloPolicy tlsHelloPolicy_ = TlsHelloPolicy::ClassicFirst;
    CertificateVerification verification_;
};
