#include "hazards.h"
