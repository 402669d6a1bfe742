#pragma once
#include "net/tls/Record.h"
