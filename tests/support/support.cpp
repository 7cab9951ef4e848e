#include "ocltestmain.h"
