#include "http/Client.h"
#include "net/Socket.h"
#include "net/crypto/Sha1.h"
#include "net/tls/Record.h"
