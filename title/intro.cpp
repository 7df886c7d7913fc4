// The title screen, for now without its intro: a plain background and the menu.
#include "app/app.h"
#include "display/display.h"
#include "title/title.h"

void run_title_intro() {
    clear_screen(16);
    menu_choice = 120;
    draw_menu();
}
