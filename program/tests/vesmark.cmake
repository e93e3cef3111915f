# The Vesmark module (practice folder lookup and path normalisation) and its tests; included
# from the program's CMakeLists.txt.
add_library(vesmark STATIC ${CMAKE_CURRENT_LIST_DIR}/../Vesmark.cpp)
target_include_directories(vesmark PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vesmark PUBLIC registry)
dorvina_warnings(vesmark)

add_executable(vesmark_test ${CMAKE_CURRENT_LIST_DIR}/VesmarkTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../Vesmark.cpp)
# TempConfig.h: the registry tests' fixture for a temporary per-user folder.
target_include_directories(vesmark_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../registry/tests)
target_link_libraries(vesmark_test PRIVATE registry GTest::gtest_main)
dorvina_warnings(vesmark_test)
gtest_discover_tests(vesmark_test)
