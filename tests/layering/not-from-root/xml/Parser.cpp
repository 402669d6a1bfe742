#include "Parser.h"
