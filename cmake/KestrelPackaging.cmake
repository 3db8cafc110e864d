# Installing and packaging: `cmake --install` puts kestrel and kbtool into
# bin, the desktop entry and the icons into the freedesktop locations (added
# by resources/); `cpack -G DEB` (make package) wraps the same tree into a
# Debian package whose library dependencies dpkg-shlibdeps works out.
include(GNUInstallDirs)

install(TARGETS kbtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(KESTREL_BUILD_APP)
  install(TARGETS kestrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VENDOR "Tarn")
set(CPACK_PACKAGE_CONTACT "Kestrel developers <kestrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop editor for a hierarchical knowledge base")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrel edits a knowledge base of folders and topics, each topic with three rich-text pages, stored in a table of its own embedded engine. kbtool works on the same files from the shell.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kestrel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Qt finds its offscreen and X11 platform plugins in this package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(CPack)

# The install rules put every file where the desktop looks for it.
if(KESTREL_BUILD_APP)
  set(install_check ${PROJECT_BINARY_DIR}/install_check)
  add_test(NAME install.places_programs_desktop_files_and_icons
    COMMAND sh -c "rm -rf '${install_check}' && DESTDIR='${install_check}' '${CMAKE_COMMAND}' --install '${PROJECT_BINARY_DIR}' --prefix /usr >/dev/null && cd '${install_check}/usr' && test -x bin/kestrel && test -x bin/kbtool && grep -qx 'Exec=kestrel %f' share/applications/kestrel.desktop && test -s share/mime/packages/kestrel.xml && test -s share/metainfo/example.tarn.Kestrel.metainfo.xml && grep -qx 'Icon=kestrel' share/applications/kestrel.desktop && test -s share/icons/hicolor/48x48/apps/kestrel.png && test -s share/icons/hicolor/256x256/apps/kestrel.png")
endif()
