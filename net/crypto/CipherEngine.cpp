/*
 * Gives the abstract engine's virtual destructor its single out-of-line definition.
 */
#include "net/crypto/CipherEngine.h"

CipherEngine::~CipherEngine() = default;
