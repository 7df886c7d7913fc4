// The idle animation of the title screen; the title waits quietly for now.
#include "title/title.h"

void title_tick() {}
