/*
 * Stores and loads per-site cookie jars, kept as XML files in a folder or as entries of an
 * in-memory table. JarPlace maps a host to the jar's name and, for files, its path, and does the
 * raw existence checks, reads and whole-jar writes. JarUpdate wraps one JarPlace for saving: its
 * first Open reads or starts the document, each Store changes it, and one Save writes it back, so
 * SaveCookie and SaveResponseCookies call them in that order. LoadCookieJar reads a jar through
 * ReadJarForSending and never writes.
 */
#include "http/HttpCookieStore.h"

#include <cstring>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "http/CookieJarDocument.h"
#include "http/CookieMemoryTable.h"
#include "http/HttpControl.h"
#include "http/message/Cookie.h"
#include "http/message/CookieJar.h"
#include "http/message/HttpResponseHeader.h"
#include "http/message/RegistrableDomain.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "xml/TreeNode.h"
#include "xml/XmlSerializer.h"

namespace {

// Where the jar of one host lives: its name, and in file mode its path.
class JarPlace {
public:
    // cookieDir_ keeps the caller's pointer, so that text must outlive the place; inMemory_ needs
    // a non-null table, so table_ is used only in memory mode.
    JarPlace(const char* cookieDir, const CookieMemoryTable* table)
        : cookieDir_(cookieDir), table_(table), inMemory_(KeepsCookiesInMemory(cookieDir, table)) {}

    // Works out the jar's name for the host; logs the failure.
    bool Resolve(const char* host, LogBase& log) {
        // name_ is set in both modes, path_ only for files, e.g. folder "cookies" and host
        // "shop.example.com" give "cookies/example_com.xml".
        if (CookieJarName(host, name_)) {
            if (!inMemory_) {
                path_.SetString(cookieDir_);
                // A folder ending in "/" or "\\" gets no second separator, and an empty folder
                // leaves the bare name as the path.
                if (!path_.IsEmpty() && path_.LastChar() != '/' && path_.LastChar() != '\\') {
                    path_.AppendChar('/');
                }
                path_.Append(name_);
            }
            return true;
        }
        log.AddError(inMemory_ ? "Failed to get cookie hashkey."
                               : "Failed to get cookie filename.");
        StringBuffer domain;
        RegistrableDomain(host, domain);
        log.AddData("BaseDomain", domain.GetString());
        return false;
    }

    bool InMemory() const { return inMemory_; }

    // Where the jar is, for a log entry: its file, or its key in the table.
    void LogWhere(LogBase& log) const {
        if (inMemory_) {
            log.AddData("HashKey", name_.GetString());
        } else {
            log.AddData("CookieFilename", path_.GetString());
        }
    }

    // Whether a jar is kept at this place.
    bool Exists() const {
        StringBuffer text;
        return inMemory_ ? table_->Get(name_.GetString(), text)
                         : platform::PathExists(path_.GetString());
    }

    // The jar's bytes; false when they cannot be read.
    bool Read(DataBuffer& bytes) const {
        bytes.Clear();
        if (!inMemory_) {
            return bytes.LoadFile(path_.GetString());
        }
        StringBuffer text;
        // Fails when the key is missing or appending to the buffer fails.
        return table_->Get(name_.GetString(), text) &&
               bytes.Append(text.GetString(), text.GetSize());
    }

    // Replaces the jar with the text (memory: the table entry; file: the whole file at once).
    bool Write(CookieMemoryTable* table, const StringBuffer& text) const {
        if (inMemory_) {
            return table->Put(name_.GetString(), text);
        }
        return platform::ReplaceFileAtomically(path_.GetString(), text.GetString(), text.GetSize());
    }

private:
    const char* cookieDir_;
    const CookieMemoryTable* table_;
    bool inMemory_;
    StringBuffer name_;
    StringBuffer path_;
};

// One jar opened for storing cookies: read once, changed by every cookie, written once.
class JarUpdate {
public:
    JarUpdate(const char* cookieDir, CookieMemoryTable* table, const char* host)
        : table_(table), place_(cookieDir, table), host_(host) {}

    // Reads the jar (or starts an empty one) on the first call; false when it cannot be used,
    // which the first call explains in the log.
    bool Open(LogBase& log) {
        // Only the first call reads the jar; later calls in the Open state reuse the document, and
        // in the Unusable state each call logs one error, one per lost cookie.
        if (state_ == State::Closed) {
            state_ = OpenNow(log) ? State::Open : State::Unusable;
        } else if (state_ == State::Unusable) {
            log.AddError("The cookie jar cannot be used; this cookie is not saved.");
        }
        return state_ == State::Open;
    }

    bool Store(const Cookie& cookie, int64_t now, LogBase& log) {
        // changed_ is set before the store's result is known, so Save writes the jar back even
        // when this store reports failure.
        changed_ = true;
        return document_.Store(cookie, now, log);
    }

    // Writes the jar back when a cookie changed it.
    bool Save(LogBase& log) {
        // Nothing is written when the jar never opened or no cookie reached it, and false then
        // tells the caller no save happened.
        if (state_ != State::Open || !changed_) {
            return false;
        }
        StringBuffer text;
        if (document_.Serialize(text) && place_.Write(table_, text)) {
            return true;
        }
        log.AddError("Failed to save cookie jar XML");
        place_.LogWhere(log);
        return false;
    }

private:
    enum class State { Closed, Open, Unusable };

    bool OpenNow(LogBase& log) {
        if (!place_.Resolve(host_.GetString(), log)) {
            return false;
        }
        DataBuffer bytes;
        // A missing jar starts as an empty document, which Save later creates.
        if (!place_.Exists()) {
            return document_.StartEmpty();
        }
        if (!place_.Read(bytes)) {
            log.AddError("Failed to load cookie jar XML.");
            place_.LogWhere(log);
            return false;
        }
        if (bytes.GetSize() == 0) {
            return document_.StartEmpty();  // nothing in it to lose
        }
        // A parse failure and a well-formed document that is not a jar both mark the jar Unusable,
        // so Save, which checks the state, never overwrites it.
        if (!document_.Load(bytes, log) || !document_.IsJar()) {
            // Writing an empty jar over it would destroy whatever it holds.
            log.AddError("Failed to load cookie jar XML.");
            place_.LogWhere(log);
            log.AddError("What is stored there is not a cookie jar; it is left as it is.");
            return false;
        }
        return true;
    }

    CookieMemoryTable* table_;
    JarPlace place_;
    StringBuffer host_;
    CookieJarDocument document_;
    State state_ = State::Closed;
    bool changed_ = false;
};

void AppendTextChild(TreeNode& parent, const char* tag, const StringBuffer& text) {
    // The tag's byte length is passed with it; a child that cannot be made is skipped with its
    // text.
    TreeNode* child = parent.AppendNewChild(tag, static_cast<uint32_t>(std::strlen(tag)));
    if (child) {
        child->CreateContent(text.GetString(), text.GetSize());
    }
}

// The cookie as the "SavingCookie" event tells it.
void SavingCookieXml(const char* cookieDir, const Cookie& cookie, StringBuffer& xml) {
    xml.Clear();
    TreeNode* root = TreeNode::CreateRoot("SavingCookie");
    if (!root) {
        return;
    }
    AppendTextChild(*root, "CookieDir", StringBuffer(cookieDir));
    AppendTextChild(*root, "Domain", cookie.Domain());
    AppendTextChild(*root, "Path", cookie.Path());
    AppendTextChild(*root, "Expire", cookie.Expire());
    // 14 is the byte length of "NameValuePairs"; each pair adds a CookieName then a CookieValue
    // child, in pair order.
    if (TreeNode* pairs = root->AppendNewChild("NameValuePairs", 14)) {
        for (uint32_t i = 0; i < cookie.PairCount(); ++i) {
            AppendTextChild(*pairs, "CookieName", cookie.Name(i));
            AppendTextChild(*pairs, "CookieValue", cookie.Value(i));
        }
    }
    SerializeNode(*root, xml, 0, 0, false);
    delete root;
}

// What every "SaveCookie" step logs first, and its event.
void LogSavingCookie(const char* cookieDir, const char* host, const Cookie& cookie, LogBase& log,
                     ProgressMonitor* monitor) {
    log.AddData("CookieDir", cookieDir);
    StringBuffer domain(host);
    // The port is cut off for the log, e.g. "shop.example.com:8080" logs "shop.example.com".
    domain.ChopAtFirstChar(':');
    log.AddData("Domain", domain.GetString());
    if (monitor) {
        StringBuffer xml;
        SavingCookieXml(cookieDir, cookie, xml);
        monitor->Info("SavingCookie", xml.GetString());
    }
}

void LogCookie(const Cookie& cookie, LogBase& log) {
    LogContext context(log, "Cookie");
    log.AddData("Domain", cookie.Domain().GetString());
    log.AddData("Path", cookie.Path().GetString());
    log.AddData("Expire", cookie.Expire().GetString());
    for (uint32_t i = 0; i < cookie.PairCount(); ++i) {
        log.AddData("CookieName", cookie.Name(i).GetString());
        log.AddData("CookieValue", cookie.Value(i).GetString());
    }
}

// Reads the jar document of a place for sending (log context "GetDomainCookiesXml").
bool ReadJarForSending(const JarPlace& place, CookieJarDocument& document, LogBase& log) {
    LogContext context(log, "GetDomainCookiesXml");
    if (place.InMemory()) {
        place.LogWhere(log);
    }
    if (!place.Exists()) {
        if (place.InMemory()) {
            log.AddInfo("No cookies exist yet.");
        } else {
            log.AddInfo("Cookie file does not exist.");
            place.LogWhere(log);
        }
        return false;
    }
    DataBuffer bytes;
    // Read clears bytes before trying, so a failed read also leaves size 0 and falls to the error
    // below; only a read that worked and found nothing is logged as empty information.
    if (place.Read(bytes) && bytes.GetSize() == 0) {
        log.AddInfo("Cookie XML is empty");
        return false;
    }
    if (bytes.GetSize() == 0 || !document.Load(bytes, log)) {
        log.AddError("Failed to load cookie jar XML.");
        place.LogWhere(log);
        return false;
    }
    if (!document.HasEntries()) {
        log.AddInfo("Cookie XML is empty");
        return false;
    }
    return true;
}

}  // namespace

bool CookieJarName(const char* host, StringBuffer& name) {
    name.Clear();
    StringBuffer lowered(host);
    lowered.Trim();
    lowered.ToLowerCase();
    // Only one leading dot is removed, so ".example.com" and "example.com" share a jar.
    if (lowered.CharAt(0) == '.') {
        lowered.RemoveRange(0, 1);
    }
    // e.g. " Shop.Example.COM " becomes "shop.example.com", whose registrable domain "example.com"
    // ends as "example_com.xml" below.
    RegistrableDomain(lowered.GetString(), name);
    // A name with a folder separator would put the jar outside the cookie folder.
    if (name.IsEmpty() || name.Contains("/") || name.Contains("\\")) {
        name.Clear();
        return false;
    }
    name.ReplaceChar('.', '_');
    return name.Append(".xml");
}

bool KeepsCookiesInMemory(const char* cookieDir, const CookieMemoryTable* table) {
    // With a null table the jars go to files even when CookieDir is "memory", i.e. into a folder
    // of that name.
    return table && StringBuffer(cookieDir).EqualsNoCase("memory");
}

bool SaveCookie(const char* cookieDir, CookieMemoryTable* table, const char* host,
                const Cookie& cookie, LogBase& log, ProgressMonitor* monitor, int64_t now) {
    LogContext context(log, "SaveCookie");
    LogSavingCookie(cookieDir, host, cookie, log, monitor);
    JarUpdate jar(cookieDir, table, host);
    if (!jar.Open(log)) {
        return false;
    }
    const bool stored = jar.Store(cookie, now, log);
    // Save is evaluated first, so the jar is written whatever Store reported; true only when both
    // succeed.
    return jar.Save(log) && stored;
}

bool LoadCookieJar(const char* cookieDir, const CookieMemoryTable* table, const char* host,
                   const char* path, CookieJar& jar, LogBase& log) {
    LogContext context(log, "LoadCookieJar");
    log.AddData("Path", path ? path : "");
    // The jar is emptied first, so every false return leaves it with no cookies.
    jar.Clear();
    JarPlace place(cookieDir, table);
    CookieJarDocument document;
    if (!place.Resolve(host, log) || !ReadJarForSending(place, document, log)) {
        return false;
    }
    // A jar that loads but yields no cookie also returns false.
    return document.ReadCookies(jar) && jar.Count() > 0;
}

bool SaveResponseCookies(const HttpResponseHeader& header, const char* host, HttpControl& settings,
                         LogBase& log, ProgressMonitor* monitor) {
    // With no CookieDir, saving switched off or no Set-Cookie field, nothing is logged or touched.
    if (settings.CookieDir.IsEmpty() || !settings.saveCookies || !header.HasField("Set-Cookie")) {
        return false;
    }
    log.AddInfo("Saving cookies...");
    StringBuffer cookieHost(host);
    cookieHost.ToLowerCase();
    // Cookies without a domain get "." plus the host's registrable domain, e.g. host
    // "Shop.Example.com" gives ".example.com".
    StringBuffer defaultDomain(".");
    StringBuffer registrable;
    RegistrableDomain(cookieHost.GetString(), registrable);
    defaultDomain.Append(registrable);

    CookieJar cookies;
    header.CollectCookies(defaultDomain.GetString(), cookies);
    const char* cookieDir = settings.CookieDir.GetString();
    // One JarUpdate serves every cookie of the response, so the jar is read on the first Open and
    // later cookies change the same document.
    JarUpdate jar(cookieDir, &settings.cookieMemoryTable, cookieHost.GetString());
    const int64_t now = platform::CalendarSeconds();
    // Stays false when CollectCookies found no cookie, since the loop then never runs.
    bool saved = false;
    for (uint32_t i = 0; i < cookies.Count(); ++i) {
        const Cookie& cookie = *cookies.At(i);
        LogCookie(cookie, log);
        LogContext context(log, "SaveCookie");
        LogSavingCookie(cookieDir, cookieHost.GetString(), cookie, log, monitor);
        // A jar that could not be opened skips the store; later cookies only log that they are
        // lost.
        if (jar.Open(log)) {
            jar.Store(cookie, now, log);
        }
        // saved reflects only this final Save, which is false when the jar was unusable or nothing
        // changed.
        if (i + 1 == cookies.Count()) {
            saved = jar.Save(log);  // the jar is written once, after its last cookie
        }
    }
    return saved;
}
