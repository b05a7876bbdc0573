# The player panels and the user interface tree.
dustup_test(hud_tests SOURCES hud_test.cpp DEPS dustup_game)
