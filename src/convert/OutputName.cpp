#include "convert/OutputName.h"
