# The maker's addresses, compiled into the program. The .example hosts reach nobody; a release
# build sets the real ones.
set(ServiceHost "www.tarnwick.example" CACHE STRING "Host of the maker's web service")
set(HelpBaseUrl "http://www.tarnwick.example/help/" CACHE STRING "Prefix of the help pages")
set(HomePageUrl "http://www.tarnwick.example/" CACHE STRING "The maker's home page")
set(CreditsPageUrl "http://www.tarnwick.example/credits/" CACHE STRING "The credits page")
set(UninstallPageUrl "http://www.tarnwick.example/uninstall/" CACHE STRING "The uninstall page")
set(SettingsOrganization "TARNWICK" CACHE STRING "Organisation part of the settings key")
set(SettingsApplication "Plexmont" CACHE STRING "Application part of the settings key")

configure_file(${CMAKE_CURRENT_LIST_DIR}/builtinsettings.h.in
               ${CMAKE_BINARY_DIR}/generated/builtinsettings.h @ONLY)
add_library(plexmont_builtinsettings INTERFACE)
target_include_directories(plexmont_builtinsettings INTERFACE ${CMAKE_BINARY_DIR}/generated)
