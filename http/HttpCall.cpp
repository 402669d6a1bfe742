/*
 * A null credentialsUrl or budget means no limit, so either check then returns true.
 */
#include "http/HttpCall.h"

#include "http/message/UrlCredentials.h"
#include "net/TransferBudget.h"

bool HttpCall::CredentialsGoTo(const char* url) const {
    return !credentialsUrl || SameOrigin(credentialsUrl, url);
}

bool HttpCall::WithinBudget() const {
    return !budget || budget->Allows(log);
}
