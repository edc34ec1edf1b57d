# The WebView2 SDK for the Windows build: NuGet's Microsoft.Web.WebView2, which
# scripts/bootstrap windows fetches (pinned version, checked SHA-512) into the
# cache beside the cross-built libraries; a native Windows build names the
# unpacked package with -DNIMBRAL_WEBVIEW2_SDK=<folder>.
#   nimbral_webview2          the engine's interfaces, from the SDK's own header
#   NIMBRAL_WEBVIEW2_LOADER   WebView2Loader.dll (x64), shipped beside the program
#   NIMBRAL_WEBVIEW2_LICENSE  the SDK's licence, which travels with the loader
set(NIMBRAL_WEBVIEW2_SDK "${NIMBRAL_CROSS_CACHE}/webview2" CACHE PATH "The unpacked Microsoft.Web.WebView2 package")
if(NOT EXISTS "${NIMBRAL_WEBVIEW2_SDK}/build/native/include/WebView2.h")
  message(FATAL_ERROR "The WebView2 SDK is missing from ${NIMBRAL_WEBVIEW2_SDK}: run scripts/bootstrap windows")
endif()
set(NIMBRAL_WEBVIEW2_LOADER "${NIMBRAL_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll")
set(NIMBRAL_WEBVIEW2_LICENSE "${NIMBRAL_WEBVIEW2_SDK}/LICENSE.txt")
# The name the licence has in the program folder.
set(NIMBRAL_WEBVIEW2_LICENSE_NAME "WebView2Loader-LICENSE.txt")

add_library(nimbral_webview2 INTERFACE)
target_include_directories(nimbral_webview2 SYSTEM INTERFACE "${NIMBRAL_WEBVIEW2_SDK}/build/native/include")
target_link_libraries(nimbral_webview2 INTERFACE ole32)

# The header includes "EventToken.h", which mingw-w64 ships as eventtoken.h: on
# a case-sensitive file system that name is provided by a header that includes
# mingw's own.
if(NOT CMAKE_HOST_WIN32)
  set(webview2_names "${CMAKE_BINARY_DIR}/webview2-names")
  file(WRITE "${webview2_names}/EventToken.h" "#include <eventtoken.h>\n")
  target_include_directories(nimbral_webview2 SYSTEM INTERFACE "${webview2_names}")
endif()
