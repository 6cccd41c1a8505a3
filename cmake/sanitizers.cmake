# Instrumented builds, each in a build folder of its own (./dev sets them up):
#   OMBRIX_SANITIZE=ON  AddressSanitizer and UndefinedBehaviorSanitizer on every target, for the
#                       test run that catches memory faults the optimised build hides.
#   OMBRIX_FUZZ=ON      the same with clang's libFuzzer coverage on the library, so that the
#                       targets of fuzz/ are real fuzzers (build them with the target
#                       `fuzz_targets`; the program and the tests are left unbuilt).
# Included before any target is defined, so that every object the library is made of is
# instrumented alike.

option(OMBRIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(OMBRIX_FUZZ "Build the fuzz targets with libFuzzer (clang only)" OFF)

# -O1: the instrumented code stays readable in reports and runs at a useful speed.
set(OMBRIX_SANITIZER_FLAGS -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

if(OMBRIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "OMBRIX_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(${OMBRIX_SANITIZER_FLAGS} -fsanitize=fuzzer-no-link)
  add_link_options(${OMBRIX_SANITIZER_FLAGS})
elseif(OMBRIX_SANITIZE)
  # g++'s uninitialised-use analysis sees through the instrumentation wrongly (in <regex>, for
  # one); the optimised build keeps the warning.
  add_compile_options(${OMBRIX_SANITIZER_FLAGS} -Wno-maybe-uninitialized)
  add_link_options(${OMBRIX_SANITIZER_FLAGS})
endif()
