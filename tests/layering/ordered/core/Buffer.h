#pragma once
#include <string>

#include "platform/Files.h"
