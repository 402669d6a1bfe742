#pragma once
// CookieJarDocument: the XML document of one cookie jar, as kept in a file of the cookie folder
// or in the memory table:
//
//   <cookies>
//     <cookie key=".example.com,/" v="0" expire="Wed, 01 Jan 2031 00:00:00 GMT" secure="yes">
//       <sid v="0">abc</sid>
//       <csrf v="0" expire="Wed, 01 Jan 2031 00:00:00 GMT" secure="yes">x1</csrf>
//     </cookie>
//   </cookies>
//
// One `cookie` element for each domain and path ("key" is the domain, "," and the path), with
// the version ("v"), the expiry text ("expire", when there is one), "maxAge" (when not 0),
// "secure" and "discard" ("yes" when set), and one child for each cookie name, its content the
// value. The element's attributes are set as each cookie of the element has them and never
// taken away, so they tell what any of its cookies asked for.
//
// Each child also carries the attributes of its own cookie ("v", "expire", "maxAge" with
// "received", the time that Max-Age arrived in seconds since 1970, "secure", "discard"),
// replaced whenever the cookie is set again: whether a cookie is sent (its expiry, its secure
// flag) is a matter of that cookie alone, not of the others that share its domain and path. A
// child without a "v" (a jar written by hand, or before children carried attributes) is sent as
// its element's attributes say.
//
//   CookieJarDocument jar;
//   jar.Load(bytes, log) or jar.StartEmpty();
//   jar.Store(cookie, now, log);  // its pairs set in the element of its domain and path
//   jar.Serialize(text);          // the jar as UTF-8 XML text
//   CookieJar cookies; jar.ReadCookies(cookies);   // one Cookie for each child
//
// A cookie that arrives already dead (a Max-Age of 0 or less, an Expires date that has passed)
// takes its names out of the element instead; an element left without names goes. A cookie name
// that a tag cannot hold unchanged (an XML name keeps only letters, digits, ".", "-", "_", ":",
// "!" and bytes from 0x80 on, and cannot begin with "!") is not stored: kept under another name,
// it would come back as a cookie the site never set.

#include <cstdint>

class Cookie;
class CookieJar;
class DataBuffer;
class LogBase;
class StringBuffer;
class TreeNode;

class CookieJarDocument {
public:
    CookieJarDocument();
    ~CookieJarDocument();
    CookieJarDocument(const CookieJarDocument&) = delete;
    CookieJarDocument& operator=(const CookieJarDocument&) = delete;

    // An empty jar. False when memory is exhausted.
    bool StartEmpty();
    // Parses a jar's bytes (UTF-8, or as their byte-order mark or declaration says; the buffer
    // is converted in place). False when they hold no element.
    bool Load(DataBuffer& bytes, LogBase& log);

    bool IsJar() const;       // the root is `cookies`
    bool HasEntries() const;  // the root has children

    // Sets the cookie's pairs and attributes in the element of its domain and path (made when
    // missing), or removes its names when it is dead at `now`; a Max-Age counts from `now`.
    // False when memory is exhausted or a name could not be stored.
    bool Store(const Cookie& cookie, int64_t now, LogBase& log);
    // The cookies of the `cookie` elements whose key has a domain before its ",": one for each
    // child, in document order. False when memory is exhausted.
    bool ReadCookies(CookieJar& jar) const;
    // The jar as XML text, declared UTF-8 (the format of the jar files): its `cookie` elements
    // and their pairs as plain text; what else a jar changed by hand may hold is left out.
    bool Serialize(StringBuffer& text);

private:
    TreeNode* FindEntry(const StringBuffer& key) const;
    TreeNode* FindOrAddEntry(const StringBuffer& key);
    bool SetAttributes(TreeNode& entry, const Cookie& cookie);
    void RemoveNames(const Cookie& cookie, const StringBuffer& key);

    TreeNode* root_ = nullptr;  // owned; null before StartEmpty or Load
};

// Whether a cookie name can be a tag of the jar exactly as it is.
bool IsStorableCookieName(const StringBuffer& name);
