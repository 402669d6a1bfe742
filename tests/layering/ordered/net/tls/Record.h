#pragma once
#include "net/Socket.h"
#include "net/crypto/Sha1.h"
