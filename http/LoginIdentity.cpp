/*
 * Splits the login settings into domain, user and password for an NTLM or Negotiate identity, and
 * wipes the password when the identity is destroyed.
 */
#include "http/LoginIdentity.h"

#include "core/SecureWipe.h"
#include "core/StringBuffer.h"
#include "encoding/XString.h"
#include "http/HttpControl.h"

LoginIdentity::~LoginIdentity() {
    SecureWipe(password.data(), password.size());
}

void SplitLogin(HttpControl& settings, LoginIdentity& identity) {
    XString login(settings.login);
    login.Trim();
    StringBuffer text(login.GetUtf8());
    // The trimmed copy is wiped once its UTF-8 bytes are in text.
    login.SecureClear();
    identity.domain.clear();
    identity.user.clear();
    if (text.IsEmpty()) {
        identity.user = "default";
    } else {
        // Example: "corp/alice" becomes "corp\alice", giving domain "corp" and user "alice";
        // "corp\" gives user "default".
        text.ReplaceChar('/', '\\');
        const std::string all(text.GetString(), text.GetSize());
        const size_t backslash = all.find('\\');
        if (backslash == std::string::npos) {
            identity.user = all;
        } else {
            identity.domain = all.substr(0, backslash);
            identity.user = all.substr(backslash + 1);
        }
        if (identity.user.empty()) {
            identity.user = "default";
        }
        // loginDomain is trimmed in the settings only when the login is not empty.
        settings.loginDomain.Trim();
        if (!settings.loginDomain.IsEmpty()) {
            identity.domain = settings.loginDomain.GetUtf8();
        }
    }
    XString password(settings.password);
    // The password is taken untrimmed; only an empty one becomes "default".
    identity.password = password.IsEmpty() ? "default" : password.GetUtf8();
    password.SecureClear();
}
