#pragma once
#include "core/Buffer.h"
#include "net/tls/Record.h"
