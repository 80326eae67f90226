# The Debian package, made by CPack from the same install rules as cmake --install:
#   cmake --build build/release --target package
# writes build/release/plexmont_<version>-<revision>_<arch>.deb.
# The run-time libraries it needs come from dpkg-shlibdeps over the programs; the converter's
# ImageMagick and the Qt plug-ins the programs load by name are added here, since no binary
# links them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plexmont)
set(CPACK_PACKAGE_VENDOR "${PLEXMONT_VERSIONINFO_CompanyName}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${PLEXMONT_PACKAGE_REVISION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PLEXMONT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${HomePageUrl}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "join pictures into one picture
Plexmont joins a list of pictures into one: stacked top to bottom, side by
side, or in a grid with a chosen number of pictures per row, with a gap
between neighbours and a transparent, black, white or custom background.
The result is written as PNG, JPEG, TIFF, GIF, BMP or WebP.
.
JPEG, PNG, BMP, HEIC, HEIF, AVIF and JPEG XL pictures are decoded by the
program itself; every other picture is read through ImageMagick.
.
The package holds the window, plexmont, and the command plexmont-combine,
which joins pictures the same way from a terminal or a script.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs Qt's platform plug-ins to show at all, and its list reads the size of TIFF and
# WebP pictures through Qt's image plug-ins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "imagemagick, qt6-qpa-plugins, qt6-image-formats-plugins")
# Open and Show go through xdg-open; the captions want a font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-dejavu-core")

include(CPack)
