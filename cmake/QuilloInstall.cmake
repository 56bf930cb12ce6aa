# Installing Quillo as a Linux desktop program, and its Debian package.
#
#   <prefix>/lib/quillo/       the program folder: quillo, mendfast, the voice engine
#                              libsonarel.so, Pavisk.rcc, faces/, the page host quillo_pagehost
#                              (as the build lays out build/app)
#   <prefix>/bin/quillo        the launcher, which starts the program in its program folder
#   <prefix>/share/applications/org.quillo.Quillo.desktop, share/metainfo/, share/icons/hicolor/
#
# An install whose prefix lies outside the installing user's home is a system-wide one: its
# program folder gets the marker "system-wide", and mendfast leaves updating it to the package
# manager. A per-user install (a prefix in the home, e.g. ~/.local) updates itself.
set(QUILLO_PROGRAM_INSTALL_DIR lib/quillo)

# Whatever builds the program builds all that its install lays out, so that the install works
# after a build of the program alone (scripts/run.sh builds only it and the simulated operator).
add_dependencies(quillo quillo_desktop_icons)

set(_desktop ${PROJECT_SOURCE_DIR}/res/desktop)
set(_id org.quillo.Quillo)

install(TARGETS quillo mendfast RUNTIME DESTINATION ${QUILLO_PROGRAM_INSTALL_DIR})
install(TARGETS sonarel LIBRARY DESTINATION ${QUILLO_PROGRAM_INSTALL_DIR})
if(TARGET quillo_pagehost)
  install(TARGETS quillo_pagehost RUNTIME DESTINATION ${QUILLO_PROGRAM_INSTALL_DIR})
endif()
install(FILES ${QUILLO_PROGRAM_FOLDER}/Pavisk.rcc DESTINATION ${QUILLO_PROGRAM_INSTALL_DIR})
install(DIRECTORY ${QUILLO_PROGRAM_FOLDER}/faces DESTINATION ${QUILLO_PROGRAM_INSTALL_DIR})

file(RELATIVE_PATH _to_program /prefix/bin /prefix/${QUILLO_PROGRAM_INSTALL_DIR}/quillo)
set(QUILLO_LAUNCHER_TO_PROGRAM ${_to_program})
configure_file(${_desktop}/quillo.sh.in ${CMAKE_CURRENT_BINARY_DIR}/desktop/quillo @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/desktop/quillo DESTINATION bin)

# The desktop entry starts the launcher by its full path, which is known when installing: a
# per-user prefix's bin folder need not be on the session's PATH.
install(CODE "set(_desktop_entry \"${_desktop}/${_id}.desktop.in\")")
install(CODE [[
  set(QUILLO_LAUNCHER "${CMAKE_INSTALL_PREFIX}/bin/quillo")
  if(QUILLO_LAUNCHER MATCHES " ")
    set(QUILLO_LAUNCHER "\"${QUILLO_LAUNCHER}\"")
  endif()
  set(_entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/org.quillo.Quillo.desktop")
  message(STATUS "Installing: ${_entry}")
  configure_file("${_desktop_entry}" "${_entry}" @ONLY)
]])
configure_file(${_desktop}/${_id}.metainfo.xml ${CMAKE_CURRENT_BINARY_DIR}/desktop/${_id}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/desktop/${_id}.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/res/hicolor DESTINATION share/icons)

# The marker is decided when installing, since the prefix may be given then (cmake --install
# --prefix); DESTDIR (the package's staging) keeps the prefix it stages for.
install(CODE [[
  set(_folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/quillo")
  set(_marker "${_folder}/system-wide")
  string(REGEX REPLACE "/+$" "" _home "$ENV{HOME}")
  string(LENGTH "${_home}/" _length)
  string(SUBSTRING "${CMAKE_INSTALL_PREFIX}/" 0 ${_length} _head)
  if(_home STREQUAL "" OR NOT _head STREQUAL "${_home}/")
    file(WRITE "${_marker}" "Installed system-wide: updates come through the package manager.\n")
  else()
    file(REMOVE "${_marker}")
  endif()
]])

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME quillo)
set(CPACK_PACKAGE_VENDOR "Quillo")
set(CPACK_PACKAGE_CONTACT "Quillo <quillo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Softphone with text messages and chat")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The voice engine library is the package's own, in the program folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/lib/quillo)
# What is loaded at run time rather than linked: GStreamer's plug-ins (volume; RTP, DTMF and
# PulseAudio), the browser's helper process, the Chinese font the skin is drawn with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, libqt6webenginecore6-bin, fonts-wqy-microhei")
# Video codecs (only the dial box's video preview uses them) and the desktop's link opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-libav, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Softphone with text messages and chat
 Quillo logs in to the operator's service and its SIP server to place and take
 calls or ask for call-backs, keeps the phone book on the service, sends text
 messages, shows the balance and the weather, and chats with friends over XMPP.")
set(CPACK_STRIP_FILES ON)
include(CPack)
