/*
 * Defines the abstract token source's defaulted virtual destructor, its only out-of-line member.
 */
#include "http/AuthTokenSource.h"

AuthTokenSource::~AuthTokenSource() = default;
