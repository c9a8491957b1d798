# The environment under which the sanitizer build's leak checker leaves out
# the leaks inside Xerces-C++ itself, which must not count against the
# library (see tests/hostile/suppressions/lsan.supp). The suppressions match
# frames inside Xerces-C++, which has no frame pointers, so they hold only
# where malloc stacks are recorded precisely: lsan_xerces_precise. Tests that
# allocate heavily and leak nothing of Xerces-C++'s may do with lsan_xerces.
set(lsan_xerces
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/hostile/suppressions/lsan.supp")
set(lsan_xerces_precise "${lsan_xerces}:fast_unwind_on_malloc=0")
