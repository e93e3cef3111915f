# Tests of the Vesmark module (practice folder lookup, path normalisation, dictionary login).
add_executable(vesmark_test ${CMAKE_CURRENT_LIST_DIR}/VesmarkTest.cpp)
# TempConfig.h: the registry tests' fixture for a temporary per-user folder.
target_include_directories(vesmark_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../registry/tests)
target_link_libraries(vesmark_test PRIVATE vesmark registry GTest::gtest_main)
dorvina_warnings(vesmark_test)
gtest_discover_tests(vesmark_test)
