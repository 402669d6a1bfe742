#include "rss/QvRss.h"

#include <cstring>
#include <new>

#include "encoding/AsciiRuns.h"
#include "encoding/EncodingConvert.h"
#include "platform/SystemInfo.h"

#include "rss/QvRssCb.h"

QvRss::QvRss() : impl_(new ClsRss()) {}

QvRss::QvRss(ClsRss* impl) : impl_(impl) {}

QvRss::~QvRss() {
    delete impl_;
}

QvRss* QvRss::Wrap(ClsRss* impl) {
    if (!impl) {
        return nullptr;
    }
    auto* wrapper = new (std::nothrow) QvRss(impl);
    if (!wrapper) {
        delete impl;
    }
    return wrapper;
}

QvRss* QvRss::GetChannel(int32_t index) {
    return Wrap(impl_->GetChannel(index));
}

QvRss* QvRss::GetItem(int32_t index) {
    return Wrap(impl_->GetItem(index));
}

int32_t QvRss::ItemCount() {
    return impl_->ItemCount();
}

bool QvRss::DownloadRss(const char* url) {
    XString urlText;
    ReadArgument(url, urlText);
    // The adapter is always passed, so the lower layers always have a sink to ask.
    QvRssCb progress(callback_);
    return impl_->DownloadRss(urlText, &progress);
}

// Element names are nearly always plain ASCII, which reads the same in UTF-8: such a tag is
// passed on as it is, and only other tags are converted.
bool QvRss::TagNeedsNoConversion(const char* tag) const {
    if (!tag) {
        return false;
    }
    if (utf8_) {
        return std::strncmp(tag, "\xEF\xBB\xBF", 3) != 0;  // a byte-order mark is dropped
    }
    const size_t length = std::strlen(tag);
    return asciiruns::PlainPrefix(reinterpret_cast<const uint8_t*>(tag), length) == length &&
           EncodingConvert::KeepsPlainAscii(platform::AnsiCodePage());
}

bool QvRss::GetString(const char* tag, QvString& out) {
    if (TagNeedsNoConversion(tag)) {
        return impl_->GetStringUtf8Tag(tag, out.Value());
    }
    XString tagText;
    ReadArgument(tag, tagText);
    return impl_->GetString(tagText, out.Value());
}

const char* QvRss::GetString(const char* tag) {
    if (++resultIndex_ >= results_.size()) {
        resultIndex_ = 0;
    }
    std::optional<QvString>& slot = results_[resultIndex_];
    if (!slot) {
        slot.emplace();
    }
    QvString& result = *slot;
    result.Clear();
    GetString(tag, result);
    return utf8_ ? result.GetUtf8() : result.GetAnsi();
}
