# Configures a build folder for scripts/run, scripts/test and scripts/bench (source this).
# quillet_configure ROOT BUILD configures BUILD from the tree at ROOT with the options in
# QUILLET_CMAKE_ARGS. A folder keeps what it was configured with: the build type is set to Release
# only while the folder has none, and a run without QUILLET_CMAKE_ARGS hands CMake no option at all
# (it only picks up what changed in the tree, such as the commit the build is made from).
quillet_configure() {
  local root=$1 build=$2
  local cache=$build/CMakeCache.txt
  local -a args=()
  # shellcheck disable=SC2206 # the options are words
  args=(${QUILLET_CMAKE_ARGS:-})
  if [ ! -f "$cache" ]; then
    echo "Configuring a new build in $build (checks the compiler and finds the libraries; takes a minute or less)"
    cmake -S "$root" -B "$build" -G Ninja --log-level=NOTICE -DCMAKE_BUILD_TYPE=Release "${args[@]}"
    return
  fi
  if ! grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=..*$' "$cache"; then
    args=(-DCMAKE_BUILD_TYPE=Release "${args[@]}")
  fi
  cmake -S "$root" -B "$build" --log-level=NOTICE "${args[@]}"
}
