# Two Debian packages from one build, `cpack -G DEB` in the build folder:
#   murmelo        the client (component "client")
#   murmelo-cache  the IP cache and its systemd service (component "cache")
# Their library dependencies are computed by dpkg-shlibdeps (package dpkg-dev).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murmelo)
set(CPACK_PACKAGE_VENDOR "The Murmelo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MURMELO_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL)
if(TARGET murmelo)
  list(APPEND CPACK_COMPONENTS_ALL client)
endif()
if(TARGET murmelo-cache)
  list(APPEND CPACK_COMPONENTS_ALL cache)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MURMELO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE murmelo)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MURMELO_HOME_PAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME murmelo)
# Qt's X11 and Wayland platform plugins: without one the client cannot open a window.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SUGGESTS "murmelo-cache")
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "chat room for the people on a local network
Murmelo is a small desktop chat room for a handful of people on one
network. Everybody picks a name and two colours; every line shows in a
coloured transcript beside the list of the people in the room.

Chat lines travel directly between the computers as UDP datagrams on
port 48621. The IP cache of the room (package murmelo-cache, on one
machine of the network) keeps the addresses of the people logged in.")

set(CPACK_DEBIAN_CACHE_PACKAGE_NAME murmelo-cache)
set(CPACK_DEBIAN_CACHE_PACKAGE_SUGGESTS "murmelo")
set(CPACK_DEBIAN_CACHE_DESCRIPTION "IP cache of a Murmelo chat room
murmelo-cache is the small HTTP server that keeps the addresses of the
Murmelo clients logged in to a room and gives each client the list, so
that the clients can send their chat lines directly to each other.

This package runs it as the systemd service murmelo-cache.service on
port 80, without root and in systemd's sandbox; its options are in
/etc/default/murmelo-cache.")
set(CPACK_DEBIAN_CACHE_PACKAGE_CONTROL_EXTRA
    "${CMAKE_BINARY_DIR}/packaging/deb/conffiles;${CMAKE_SOURCE_DIR}/packaging/deb/postinst;${CMAKE_SOURCE_DIR}/packaging/deb/prerm;${CMAKE_SOURCE_DIR}/packaging/deb/postrm")

include(CPack)
