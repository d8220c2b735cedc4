# cmake -DPYTHON=... -DSOURCE_DIR=... -DWORK_DIR=... -P pip_target.cmake
# pip installs the checkout into WORK_DIR/site offline (no index, no build
# isolation, no dependencies), then the module imported from there fits the
# walk-through.
set(site "${WORK_DIR}/site")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env VLEFIT_BUILD_JOBS=4
                        "${PYTHON}" -m pip install --no-build-isolation --no-deps --no-index --no-cache-dir
                        --disable-pip-version-check --root-user-action=ignore --target "${site}" "${SOURCE_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pip install --target ${site} failed (${status}):\n${out}\n${err}")
endif()

if(NOT EXISTS "${site}/vlefit.pyi")
  message(FATAL_ERROR "pip installed no type stubs vlefit.pyi beside the module in ${site}")
endif()

set(walk "${WORK_DIR}/walk-through")
file(COPY "${SOURCE_DIR}/examples/fit_your_own/" DESTINATION "${walk}")
set(check [=[
import sys, vlefit
assert vlefit.__file__.startswith(sys.argv[1] + "/"), vlefit.__file__
result = vlefit.fit("fit.toml")
print(round(result.parameters["u0"].value, 3))
import os
assert os.path.isfile(os.path.join(sys.argv[1], "vlefit_parameters", "gross2001.json"))
assert vlefit.Model.from_database("methane").parameters["u0"] == 150.03
]=])
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PYTHONPATH=${site}" "${PYTHON}" -c "${check}" "${site}"
                WORKING_DIRECTORY "${walk}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "^148\\.696")
  message(FATAL_ERROR "the module from ${site} did not fit the walk-through (${status}):\n${out}\n${err}")
endif()
