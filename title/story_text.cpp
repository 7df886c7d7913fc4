// The words of the story, page by page, with where each line stands. Paragraphs are 20 pixels
// apart and start with two spaces; the text uses only characters the stroke font can draw.
#include <iterator>

#include "title/title.h"

// The extern declaration in title.h gives this constant external linkage; without that include it
// would be local to this file. play_story shows it until the first page's wipe at tick 50.
const char story_heading[] = "...Long ago..";

namespace {

// The line at y 10 stands apart as a title. Below it, lines are 10 apart, and a paragraph break
// skips one row, as from 100 to 120.
constexpr StoryLine page_1[] = {
    {90, 10, "How magic came to this world"}, {90, 70, "  In the first days the gods"},
    {90, 80, "made a small world to show"},   {90, 90, "their power and majesty to"},
    {90, 100, "their ultimate father."},      {90, 120, "  Soon after came man, and"},
    {90, 130, "beside him, other life."},
};

// page_wipe puts the captured picture back before each page, so nothing carries over from the page
// before, and a page must list every line it shows.
constexpr StoryLine page_2[] = {
    {90, 70, "  The people fought each other"},  {90, 80, "and at last lost all that they"},
    {90, 90, "had built with their hands."},     {90, 110, "  The gods then saw that life"},
    {90, 120, "needed a higher power, so they"}, {90, 130, "dreamt of magic."},
};

// The last line is the longest of the story, 44 characters, and starts 25 pixels further left than
// the rest.
constexpr StoryLine page_3[] = {
    {75, 70, "  A kindly goddess made it so, and"},
    {75, 80, "magic rose like a mist upon the"},
    {75, 90, "small world."},
    {75, 110, "  The common people then found it"},
    {75, 120, "could be mined like ore."},
    {50, 140, "A new age had begun, the great age of magic."},
};

constexpr StoryLine page_4[] = {
    {75, 70, "  Clans formed and mined the magic,"},
    {75, 80, "deep in the ground, under the rule"},
    {75, 90, "of a dictatorship of two rulers who"},
    {75, 100, "claimed most of it for themselves."},
    {75, 120, "  The eldest did whatever he could to"},
    {75, 130, "cast his own ultimate spell."},
};

constexpr StoryLine page_5[] = {
    {85, 70, "  At last, he gathered enough"},      {85, 80, "mana for a most powerful spell."},
    {85, 100, "  But a gifted child learned"},      {85, 110, "of his plan, and in her fear she"},
    {85, 120, "prayed to the gods, and told them"}, {85, 130, "of the danger to their world."},
};

constexpr StoryLine page_6[] = {
    {90, 70, "  The gods heard her prayer,"}, {90, 80, "and they answered, but alas,"},
    {90, 90, "the spell burst forth."},       {90, 110, "  Then the world erupted. A"},
    {90, 120, "pure white light swept over"}, {90, 130, "the lands, killing millions."},
};

// Stays up longest: from tick 6000 to the end at 7301, about 13 seconds, against 1000 ticks for
// pages 2 to 6.
constexpr StoryLine page_7[] = {
    {65, 70, "  The goddess was exiled to the world"},
    {65, 80, "to clean it up. There a struggle over"},
    {65, 90, "the rights of man followed, and"},
    {65, 100, "the gods lost hope. They deserted her,"},
    {65, 110, "and to this day, all alone, she still"},
    {65, 120, "roams the world she healed."},
    {65, 140, "  Later, magic became mental, part of"},
    {65, 150, "the daily life of scholars and the gifted."},
};

}  // namespace

// page_at compares ticks for equality and takes the first match, so each tick must be distinct and
// lie in 1..7301, or its page is never shown. The waits inside page_wipe don't count as ticks.
// Line counts come from the arrays themselves, so adding a line to a page needs no change here.
const StoryPage story_pages[story_page_count] = {
    {50, page_1, static_cast<int>(std::size(page_1))},
    {1000, page_2, static_cast<int>(std::size(page_2))},
    {2000, page_3, static_cast<int>(std::size(page_3))},
    {3000, page_4, static_cast<int>(std::size(page_4))},
    {4000, page_5, static_cast<int>(std::size(page_5))},
    {5000, page_6, static_cast<int>(std::size(page_6))},
    {6000, page_7, static_cast<int>(std::size(page_7))},
};
