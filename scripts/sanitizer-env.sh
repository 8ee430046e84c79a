# Sourced by the test scripts: how the instrumented test runs report and stop.
SUPPRESSIONS="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/sanitizers"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$SUPPRESSIONS/ubsan.supp"
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
# intercept_tls_get_addr=0: this ASan runtime guesses the extent of a dlopen()ed module's
# thread-local block (the hosted bundle's) from a glibc header layout that newer glibc no longer
# has, and the leak check at exit then sometimes scans from a bogus address and dies ("Tracer
# caught signal 11"). The bundle keeps no heap pointers in its thread-locals.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0"
# symbolize_inline_frames=0: a report's innermost frame is then the function whose own code
# made the access (code inlined into it included), which the suppressions name; otherwise it
# would be an inlined helper such as juce::Array::size, shared by the plug-in's code.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:symbolize_inline_frames=0:suppressions=$SUPPRESSIONS/tsan.supp"
