# The publisher's public key for signed updates, compiled into the client as
# the origins are. NIMBRAL_UPDATE_PUBLIC_KEY names a PEM file holding an EC
# P-256 public key ("-----BEGIN PUBLIC KEY-----"); empty means no key, and the
# client then takes manifests unsigned. Sets NIMBRAL_UPDATE_PUBLIC_KEY_PEM to
# the file's PEM block (empty without a key). Editing the file configures
# again.
set(NIMBRAL_UPDATE_PUBLIC_KEY_PEM "")
if(NOT "${NIMBRAL_UPDATE_PUBLIC_KEY}" STREQUAL "")
  set(key_file "${NIMBRAL_UPDATE_PUBLIC_KEY}")
  if(NOT EXISTS "${key_file}" OR IS_DIRECTORY "${key_file}")
    message(FATAL_ERROR "NIMBRAL_UPDATE_PUBLIC_KEY: no such file: ${key_file}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${key_file}")
  file(READ "${key_file}" key_text)
  # Only the block goes into the program; its characters are safe in a raw
  # string literal whatever the file says around it.
  string(REGEX MATCH "-----BEGIN PUBLIC KEY-----[A-Za-z0-9+/=\r\n]+-----END PUBLIC KEY-----" key_pem "${key_text}")
  if(key_pem STREQUAL "")
    message(FATAL_ERROR "NIMBRAL_UPDATE_PUBLIC_KEY: ${key_file} holds no PEM \"PUBLIC KEY\" block "
                        "(make it with: openssl pkey -in PRIVATE.pem -pubout -out PUBLIC.pem)")
  endif()
  # The block's content is checked where the openssl tool is at hand: a key
  # the client cannot use would make it refuse every update.
  find_program(NIMBRAL_OPENSSL_TOOL openssl)
  if(NIMBRAL_OPENSSL_TOOL)
    execute_process(COMMAND "${NIMBRAL_OPENSSL_TOOL}" pkey -pubin -in "${key_file}" -noout -text
                    OUTPUT_VARIABLE key_dump RESULT_VARIABLE key_result ERROR_QUIET)
    if(NOT key_result EQUAL 0 OR NOT key_dump MATCHES "ASN1 OID: prime256v1")
      message(FATAL_ERROR "NIMBRAL_UPDATE_PUBLIC_KEY: ${key_file} is not an EC P-256 public key")
    endif()
  endif()
  string(REPLACE "\r" "" NIMBRAL_UPDATE_PUBLIC_KEY_PEM "${key_pem}")
elseif(NIMBRAL_REQUIRE_UPDATE_KEY)
  message(FATAL_ERROR "NIMBRAL_UPDATE_PUBLIC_KEY must name the publisher's public key for this build "
                      "(-DNIMBRAL_UPDATE_PUBLIC_KEY=/path/to/update-key.pub.pem; see Signed updates in README.md)")
endif()
