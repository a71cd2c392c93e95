# Makes the ctest entries of one GoogleTest program when ctest starts (included
# from the program's <target>_include.cmake, see ov_discover_gtest_suites in
# ov.cmake). Asks the program for its cases and adds one entry per suite,
# "<program>:<Suite>", which runs the whole suite in one process; the cases of
# a suite named by OV_ISOLATE each get their own entry and process,
# "<program>:<Suite>.<Case>". Also writes every case's full name, one a line,
# to OV_CASES ("tools/test --list" prints them).
#
# Input variables: OV_PROGRAM, OV_EXE, OV_WORKDIR, OV_TESTS_FILE, OV_CASES,
# OV_ISOLATE (regular expressions matched against suite names), OV_ENV.

execute_process(
  COMMAND "${OV_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${OV_WORKDIR}"
  TIMEOUT 120
  OUTPUT_VARIABLE ov_out
  ERROR_VARIABLE ov_err
  RESULT_VARIABLE ov_rc)

set(ov_script "")
set(ov_cases "")

# Quotes one argument for the ctest file.
function(ov_q out value)
  set(eq "=")
  while(value MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${value}]${eq}]" PARENT_SCOPE)
endfunction()

if(NOT ov_rc EQUAL 0)
  # The program could not list its cases: an entry that fails and shows why.
  ov_q(n "${OV_PROGRAM}:list")
  ov_q(e "${OV_EXE}")
  string(APPEND ov_script "add_test(${n} ${e} --gtest_list_tests)\n")
  string(APPEND ov_script "set_tests_properties(${n} PROPERTIES WORKING_DIRECTORY [==[${OV_WORKDIR}]==] "
                          "FAIL_REGULAR_EXPRESSION [==[.]==])\n")
  file(WRITE "${OV_TESTS_FILE}" "${ov_script}")
  file(WRITE "${OV_CASES}" "list (the program could not list its cases)\n")
  return()
endif()

# One suite at a time: "Suite." (maybe with "  # TypeParam = ..."), then its
# cases indented by two spaces (maybe with "  # GetParam() = ...").
string(REPLACE ";" "\\;" ov_out "${ov_out}")
string(REPLACE "\n" ";" ov_lines "${ov_out}")
set(ov_suites "")
set(ov_suite "")
foreach(line IN LISTS ov_lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(ov_suite "${CMAKE_MATCH_1}")
    list(APPEND ov_suites "${ov_suite}")
    set(ov_suite_cases_${ov_suite} "")
  elseif(ov_suite AND line MATCHES "^  ([^ ]+)( +#.*)?$")
    list(APPEND ov_suite_cases_${ov_suite} "${CMAKE_MATCH_1}")
    string(APPEND ov_cases "${ov_suite}.${CMAKE_MATCH_1}\n")
  endif()
endforeach()

ov_q(exe "${OV_EXE}")
ov_q(dir "${OV_WORKDIR}")
ov_q(env "${OV_ENV}")
ov_q(skip "\\[  SKIPPED \\]")

foreach(suite IN LISTS ov_suites)
  set(cases ${ov_suite_cases_${suite}})
  list(LENGTH cases n)
  if(n EQUAL 0)
    continue()
  endif()
  set(isolate FALSE)
  foreach(re IN LISTS OV_ISOLATE)
    if(suite MATCHES "${re}")
      set(isolate TRUE)
    endif()
  endforeach()
  if(isolate)
    foreach(c IN LISTS cases)
      ov_q(name "${OV_PROGRAM}:${suite}.${c}")
      ov_q(filter "--gtest_filter=${suite}.${c}")
      # Some isolated cases kill a run at every write of a change and start
      # each state several ways: minutes on a slow or busy machine, so they
      # get time and start first.
      string(APPEND ov_script "add_test(${name} ${exe} ${filter} --gtest_also_run_disabled_tests)\n"
        "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir} ENVIRONMENT ${env} "
        "LABELS ${OV_PROGRAM} TIMEOUT 1200 COST 50 SKIP_REGULAR_EXPRESSION ${skip})\n")
      if(suite MATCHES "^DISABLED_" OR c MATCHES "^DISABLED_")
        string(APPEND ov_script "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
      endif()
    endforeach()
  else()
    # Whole suite in one process. A suite's time is the sum of its cases', so
    # the timeout grows with them; the count also lets ctest start the large
    # suites first. A case that skips itself is reported in the output; the
    # entry is not marked skipped, since its other cases did run.
    math(EXPR timeout "300 + 60 * (${n} - 1)")
    ov_q(name "${OV_PROGRAM}:${suite}")
    ov_q(filter "--gtest_filter=${suite}.*")
    string(APPEND ov_script "add_test(${name} ${exe} ${filter})\n"
      "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir} ENVIRONMENT ${env} "
      "LABELS ${OV_PROGRAM} TIMEOUT ${timeout} COST ${n})\n")
    if(suite MATCHES "^DISABLED_")
      string(APPEND ov_script "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
    endif()
  endif()
endforeach()

file(WRITE "${OV_TESTS_FILE}" "${ov_script}")
file(WRITE "${OV_CASES}" "${ov_cases}")
