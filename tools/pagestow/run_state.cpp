#include "pagestow/run_state.h"

run_state::run_state()
    : content(new unsigned char[content_capacity]),
      include_text(new unsigned char[include_capacity]),
      expand_input(new unsigned char[content_capacity]) {}
