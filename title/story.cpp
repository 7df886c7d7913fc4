// The story pages; not told yet, so the title screen simply stays.
#include "title/title.h"

void play_story() {}
