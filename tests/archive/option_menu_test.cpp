// The one menu loop: a menu whose window could not be opened draws nothing, reads no
// input and answers its last item, the way back.
#include "archive/option_menu.h"

#include <gtest/gtest.h>

#include "testkit/test_backend.h"

namespace
{

const PopupTable table = {
    {0, 0, 0, 0, 0}, {{1, 1, " First ", 0}, {2, 1, " Second ", 0}, {4, 1, " Back ", 0}, POPUP_END}};
const OptionMenu menu = {&table, 5, 22, 10, 5, " Menu ", {7, 10, 24, 31}, nullptr, 0};

TEST(OptionMenu, WithoutAWindowTheAnswerIsTheWayBack)
{
    test_screen_begin(true, 3);
    script_key(KEY_ENTER);
    EXPECT_EQ(option_menu_items(menu), 3);
    EXPECT_EQ(option_menu_choose(nullptr, menu, init_mouse()), 2);
    EXPECT_EQ(script_left(), 1); // the Enter is still there
    EXPECT_EQ(screen_text(7, 20, 40), std::string(21, ' '));
}

TEST(OptionMenu, ItemsOnTheirRowsAndTheLoopAnswers)
{
    test_screen_begin(true, 3);
    WindowHandle w = open_option_menu(menu);
    ASSERT_NE(w, nullptr);
    script_keys({KEY_DOWN, KEY_DOWN, KEY_DOWN}); // Second, Back, First again
    script_click(8, 25);                         // Second, at once
    EXPECT_EQ(option_menu_choose(w, menu, init_mouse()), 1);
    EXPECT_EQ(screen_text(10, 24, 29), " Back ");
    wn_close(w);
    EXPECT_EQ(open_window_count(), 0);
}

} // namespace
