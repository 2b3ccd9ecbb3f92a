#include "convert/ControlRules.h"
