# Unity builds (CMAKE_UNITY_BUILD=ON, which scripts/test.sh passes when QUILLO_UNITY_BUILD=ON and
# CI turns on): each target's sources compile in batches, so that the Qt and test-framework headers
# are read once a batch instead of once a file.
#
# Files of one target share a batch, and with it their file-local names: two files that each keep
# a helper or constant of the same name in an unnamed namespace no longer compile together. The
# targets below have such names and build file by file. A target that stops compiling in a unity
# build after a change belongs here (or its names become distinct).
set(_quillo_file_by_file_targets
  core_tests
  dialcore
  impanel
  media
  media_tests
  options
  phonebook_model_tests
  sonarel
  sonarel_codec_tests
  sonarel_rtp_tests
  sipmsg_tests
  web
  webpages)

foreach(_target IN LISTS _quillo_file_by_file_targets)
  if(TARGET ${_target})
    set_target_properties(${_target} PROPERTIES UNITY_BUILD OFF)
  endif()
endforeach()
