#pragma once
// A helper that reaches up.
#include "http/Client.h"
