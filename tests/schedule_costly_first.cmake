# Read by ctest after the host tests were discovered. ctest starts the costliest tests first once
# it has timed a run, but a clean clone (CI) has no record of one: it would start the tests in
# the order they were found, the whole-road host tests last, and finish on a few chains of
# scripts running alone on an idle machine. A cost for those tests starts them first instead.
file(GLOB discovered "${CMAKE_CURRENT_LIST_DIR}/tests_host*_tests.cmake")
foreach(file IN LISTS discovered)
  file(STRINGS "${file}" tests REGEX "^add_test\\(\\[=\\[")
  foreach(line IN LISTS tests)
    string(REGEX MATCH "^add_test\\(\\[=\\[(.*)\\]=\\]  " found "${line}")
    set(name "${CMAKE_MATCH_1}")
    if(name MATCHES "^Differential/DifferentialCover\\.")
      # A chain of up to nine scripts, each played twice.
      set_tests_properties("${name}" PROPERTIES COST 1000)
    elseif(name MATCHES "^Books/BooksRoad\\.")
      set_tests_properties("${name}" PROPERTIES COST 100)
    else()
      # Every other host test starts the host program or the package with a site of its own.
      set_tests_properties("${name}" PROPERTIES COST 10)
    endif()
  endforeach()
endforeach()
