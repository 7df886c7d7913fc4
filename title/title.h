// The title presentation: the intro, the idle animation of the title screen, the story.
#pragma once

// The whole intro; returns with the title screen and the menu drawn and the first entry chosen.
void run_title_intro();
// One tick of the idle animation; the menu loop calls it twice per idle pass.
void title_tick();
// The story over the captured title picture; returns with the picture back.
void play_story();
