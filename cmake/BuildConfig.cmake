# Build settings of the product. Every value lands in one generated header; the program reads
# no environment variables. Test builds (KOV_BUILD_TESTS) can override hosts through the test seam.
# Every default address lies under the reserved top-level domain ".invalid", so a build that was
# not given the real service addresses (cmake -D..., see docs/building.md, "Build settings") reaches nobody.

set(KOV_APP_VERSION "1.1.0" CACHE STRING "Client version")
set(KOV_APP_BUILD "7" CACHE STRING "Client build number")
set(KOV_CHANNEL "local_test" CACHE STRING "Distribution channel")
set(KOV_TRAFFIC_TAG "alpha" CACHE STRING "Traffic tag sent with product-service requests")
set(KOV_COPYRIGHT "Copyright (c) 2026 Corvane. All rights reserved." CACHE STRING "Copyright text")
set(KOV_VIRTUAL_MAIL_DOMAIN "@virtual.corvane.com" CACHE STRING "Mail domain of virtual accounts")

# USB identity of the device and the default pc_link session token.
set(KOV_USB_VID "0x3C5A" CACHE STRING "Device USB vendor id")
set(KOV_USB_PID "0x0201" CACHE STRING "Device USB product id")
set(KOV_PCLINK_DEFAULT_TOKEN "0x4B4F5631" CACHE STRING "Default pc_link session token")

# Summary (account/binding/meeting) service hosts.
set(KOV_HOST_SUMMARY_TEST_CN "https://test-cn-api.corvane.invalid" CACHE STRING "")
set(KOV_HOST_SUMMARY_TEST_OTHER "https://test-api.corvane.invalid" CACHE STRING "")
set(KOV_HOST_SUMMARY_PRERELEASE "https://pre-api.corvane.invalid" CACHE STRING "")
set(KOV_HOST_SUMMARY_RELEASE_CN "https://cn-api.corvane.invalid" CACHE STRING "")
set(KOV_HOST_SUMMARY_RELEASE_US "https://us-api.corvane.invalid" CACHE STRING "")
set(KOV_HOST_SUMMARY_RELEASE_EU "https://eu-api.corvane.invalid" CACHE STRING "")
# Product (version check / download) service hosts.
set(KOV_HOST_PRODUCT_TEST "https://test-product.corvane.invalid" CACHE STRING "")
set(KOV_HOST_PRODUCT_PROD "https://product.corvane.invalid" CACHE STRING "")
# The controller's own version check, relative to the product service's common path: each
# platform asks for its own installer.
if(APPLE)
  set(_kov_client_check_path "upgrade/kov_controller_mac")
else()
  set(_kov_client_check_path "upgrade/kov_controller_linux")
endif()
set(KOV_CLIENT_CHECK_PATH "${_kov_client_check_path}" CACHE STRING "Relative path of the controller's version check")
# Open-API hosts and account web sites, one per environment (Test, PreRelease, Release).
set(KOV_HOST_OPENAPI_TEST "https://test-openapi.corvane.invalid" CACHE STRING "")
set(KOV_HOST_OPENAPI_PRERELEASE "https://pre-openapi.corvane.invalid" CACHE STRING "")
set(KOV_HOST_OPENAPI_RELEASE "https://openapi.corvane.invalid" CACHE STRING "")
set(KOV_HOST_ACCOUNT_WEB_TEST "https://test-account.corvane.invalid" CACHE STRING "")
set(KOV_HOST_ACCOUNT_WEB_PRERELEASE "https://pre-account.corvane.invalid" CACHE STRING "")
set(KOV_HOST_ACCOUNT_WEB_RELEASE "https://account.corvane.invalid" CACHE STRING "")
# Maker web site, crash collector, chat link, crash application ids.
set(KOV_HOST_WEBSITE "https://www.corvane.invalid" CACHE STRING "")
set(KOV_HOST_CRASH_COLLECTOR "https://crash.corvane.invalid" CACHE STRING "")
set(KOV_CHAT_LINK "https://www.corvane.invalid/support/chat" CACHE STRING "")
set(KOV_CRASH_APP_ID_TEST "10000001" CACHE STRING "8-digit crash application id (test)")
set(KOV_CRASH_APP_ID_RELEASE "10000002" CACHE STRING "8-digit crash application id (release)")
# Analytics constants.
set(KOV_ANALYTICS_FILE_LOG OFF CACHE BOOL "Append every analytics event as one JSON line to a file")
# Analytics collection: one endpoint for China and one for the rest of the world (scheme and host
# only), an 8-digit application id per endpoint for the release cloud and for the other clouds, and
# the product page address handed to the analytics library.
set(KOV_ANALYTICS_ENDPOINT_CN "https://analytics.invalid" CACHE STRING "")
set(KOV_ANALYTICS_ENDPOINT_INTL "https://analytics.invalid" CACHE STRING "")
set(KOV_ANALYTICS_APP_ID_CN_RELEASE "00000000" CACHE STRING "")
set(KOV_ANALYTICS_APP_ID_CN_OTHER "00000000" CACHE STRING "")
set(KOV_ANALYTICS_APP_ID_INTL_RELEASE "00000000" CACHE STRING "")
set(KOV_ANALYTICS_APP_ID_INTL_OTHER "00000000" CACHE STRING "")
set(KOV_ANALYTICS_PRODUCT_PAGE "https://www.corvane.invalid/zorva" CACHE STRING "")
# Extra CA file trusted by whole-application test builds (empty in release builds).
set(KOV_EXTRA_CA_FILE "" CACHE STRING "")
# Where test builds look for the device's USB volume: the fake sysfs tree and mount table that the
# preloaded device simulator builds (its scenario's "volume" root). Test builds default to
# <build>/devsim_volume; release builds keep both empty and read /sys and /proc/self/mountinfo.
set(KOV_TEST_SYSFS_ROOT "" CACHE STRING "Test builds: sysfs root of the device volume lookup")
set(KOV_TEST_MOUNTINFO_FILE "" CACHE STRING "Test builds: mount table of the device volume lookup")

set(KOV_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
# The fuzz targets reach the same seams as the tests (loopback cloud hosts, in-memory token store).
if(KOV_BUILD_TESTS OR KOV_FUZZ)
  set(KOV_TEST_SEAMS 1)
  set(KOV_VOLUME_SYSFS_ROOT "${KOV_TEST_SYSFS_ROOT}")
  set(KOV_VOLUME_MOUNTINFO_FILE "${KOV_TEST_MOUNTINFO_FILE}")
  if(NOT KOV_VOLUME_SYSFS_ROOT)
    set(KOV_VOLUME_SYSFS_ROOT "${CMAKE_BINARY_DIR}/devsim_volume/sys")
  endif()
  if(NOT KOV_VOLUME_MOUNTINFO_FILE)
    set(KOV_VOLUME_MOUNTINFO_FILE "${CMAKE_BINARY_DIR}/devsim_volume/mountinfo")
  endif()
else()
  set(KOV_TEST_SEAMS 0)
  set(KOV_VOLUME_SYSFS_ROOT "")
  set(KOV_VOLUME_MOUNTINFO_FILE "")
endif()
if(KOV_ANALYTICS_FILE_LOG)
  set(KOV_ANALYTICS_FILE_LOG_VALUE true)
else()
  set(KOV_ANALYTICS_FILE_LOG_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/kov_build_config.h.in ${KOV_GENERATED_DIR}/kov_build_config.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kov_device_constants.h.in ${KOV_GENERATED_DIR}/kov_device_constants.h @ONLY)


# Build stamp of the About window: the commit of the source tree (40 zeros outside a git
# checkout) and the configure time as "MMM dd yyyy hh:mm:ss" (C-locale month abbreviation).
execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE KOV_BUILD_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _kov_git_rc)
if(NOT _kov_git_rc EQUAL 0 OR NOT KOV_BUILD_COMMIT MATCHES "^[0-9a-f]+$")
  string(REPEAT "0" 40 KOV_BUILD_COMMIT)
endif()
string(TIMESTAMP KOV_BUILD_DATE "%b %d %Y %H:%M:%S")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kov_build_stamp.h.in ${KOV_GENERATED_DIR}/kov_build_stamp.h @ONLY)
