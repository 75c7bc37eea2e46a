#include "pagestow/run_state.h"

unsigned char content_buffer[content_capacity];
resource_in_hand current;
