#include "net/tls/Record.h"
