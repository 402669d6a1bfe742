#include "http/HttpCall.h"

#include "http/message/UrlCredentials.h"

bool HttpCall::CredentialsGoTo(const char* url) const {
    return !credentialsUrl || SameOrigin(credentialsUrl, url);
}
