#pragma once
#include "core/Buffer.h"
